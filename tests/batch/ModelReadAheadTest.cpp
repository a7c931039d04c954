#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/run/ModelReadAhead.h"
#include "collision/ColFileReader.h"
#include "serial/RsMemoryStream.h"
#include "serial/RsString.h"

namespace {

// Gives `count` models named by their place in the file, then the end, or a failure
// where the next model would be; counts the models it was asked for.
class CountingReader final : public ColFileReader {
public:
    CountingReader(int models, bool failAtEnd)
        : ColFileReader(noBytes()), count(models), fails(failAtEnd)
    {
    }

    bool readNext(ColModel& model) override
    {
        if (read == count) {
            if (fails) {
                failed = true;
                throw RsString("failed reading model %d", 64, read.load());
            }
            return false;
        }
        ColModel fresh;
        fresh.name = RsString(std::to_string(read).c_str());
        fresh.vertices.allocate(uint32_t(read % 7), nullptr);
        model.swap(fresh);
        ++read;
        return true;
    }

    std::atomic<int> read{0};
    std::atomic<bool> failed{false};

private:
    static RsMemoryInStream& noBytes()
    {
        static RsMemoryInStream stream(nullptr, 0);
        return stream;
    }
    const int count;
    const bool fails;
};

TEST(ModelReadAheadTest, ModelsComeInTheirOrderThenTheEndOrTheFailure)
{
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        CountingReader reader(50, fails);
        ModelReadAhead ahead(reader);
        ColModel model;
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(ahead.next(model));
            EXPECT_EQ(std::string(model.name.c_str()), std::to_string(i));
            EXPECT_EQ(model.vertices.count, uint32_t(i % 7));
        }
        if (fails) {
            try {
                ahead.next(model);
                ADD_FAILURE() << "the reader's failure was not thrown";
            } catch (const RsString& failure) {
                EXPECT_STREQ(failure.c_str(), "failed reading model 50");
            }
        } else {
            EXPECT_FALSE(ahead.next(model));
            EXPECT_FALSE(ahead.next(model));
        }
    }
}

// The failure already met behind a model read ahead comes after that model.
TEST(ModelReadAheadTest, FailureMetAheadWaitsForTheModelsBeforeIt)
{
    CountingReader reader(1, true);
    ModelReadAhead ahead(reader);
    while (!reader.failed)
        std::this_thread::yield();
    ColModel model;
    ASSERT_TRUE(ahead.next(model));
    EXPECT_STREQ(model.name.c_str(), "0");
    EXPECT_THROW(ahead.next(model), RsString);
}

// A worker that stops early (its write failed) leaves at most a few models read
// ahead of it, and the read-ahead ends without waiting for the rest of the file.
TEST(ModelReadAheadTest, StopsAFewModelsAheadOfTheLastTaken)
{
    CountingReader reader(100000, false);
    {
        ModelReadAhead ahead(reader);
        ColModel model;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(ahead.next(model));
    }
    EXPECT_LE(reader.read.load(), 3 + int(ModelReadAhead::modelsAhead) + 1);
}

} // namespace
