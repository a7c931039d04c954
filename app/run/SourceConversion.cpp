#include "SourceConversion.h"

#include <system_error>

#include "BatchRun.h"
#include "CommittedOutputs.h"
#include "LargeFilePipeline.h"
#include "OutputFile.h"
#include "OutputSync.h"
#include "RunMessages.h"
#include "RunSettings.h"
#include "SpareOutputFiles.h"
#include "sourcefile/SourceFile.h"
#include "col2/GTACol2FileWriter.h"
#include "collision/VXColFileReader.h"
#include "serial/RsFileStream.h"

ConvertedFile::ConvertedFile() = default;
ConvertedFile::ConvertedFile(ConvertedFile&&) noexcept = default;
ConvertedFile& ConvertedFile::operator=(ConvertedFile&&) noexcept = default;
ConvertedFile::~ConvertedFile() = default;

SourceConversion::SourceConversion(const RunSettings& runSettings,
                                   const ConversionOptions& options, const OutputFolder& folder,
                                   OutputSync& sync, CommittedOutputs& committedOutputs,
                                   SpareOutputFiles& spareFiles)
    : settings(runSettings), conversion(options), outputFolder(folder), outputSync(sync),
      committed(committedOutputs), spares(spareFiles)
{
}

ConvertedFile SourceConversion::convert(const BatchJob& job, bool lastListed,
                                        bool replacedSoon) const
{
    committed.close();
    struct Busy {
        std::atomic<unsigned>& converting;
        unsigned count;
        explicit Busy(std::atomic<unsigned>& shared) : converting(shared), count(++shared) {}
        ~Busy() { --converting; }
    } busy(converting);
    ConvertedFile result;
    result.replacedSoon = replacedSoon;
    // Lives into the handler below: a write it made first may be the failure.
    std::unique_ptr<LargeFilePipeline> pipeline;
    try {
        // The source is opened and its `limit` field read before any output exists.
        uint64_t size = 0;
        FILE* opened = openSourceFile(job.sourcePath, job.sourceId, size);
        RsFileInStream source(opened, job.sourcePath.c_str(), size);
        VXColFileReader reader(source, conversion);
        const std::string outputName = job.outputPath.substr(job.outputPath.find_last_of("/\\") + 1);
        reader.renameFor(outputName);

        result.outputFile = std::make_unique<OutputFile>(
            outputFolder, outputName, job.outputPath, OutputFile::unnamedWherePossible,
            spares.take());
        // The buffer depends on the source alone, so that the same writes reach the
        // file system, and fail alike, at any number of jobs.
        const bool large = size >= LargeFilePipeline::threshold;
        result.stream = std::make_unique<RsFileOutStream>(
            result.outputFile->handle(),
            large ? RsFileStream::largeOutBufferSize : RsFileStream::adoptedOutBufferSize);
        // A large source goes through the pipeline where it has the cores to itself:
        // on a lone worker, or as the last file of the run with no other converting
        // (a lone huge source at any jobs). Not beside other conversions: each
        // pipeline holds models read ahead and pieces waiting to be written.
        if (large && (settings.loneWorker || (lastListed && busy.count == 1))) {
            try {
                pipeline =
                    std::make_unique<LargeFilePipeline>(reader, *result.stream, *result.outputFile);
            } catch (const std::system_error&) {
                // No thread to spare: the file is read and written from here.
            }
        }
        // The pipeline's reading ends before the reader goes, also while a failure
        // unwinds.
        struct EndReading {
            LargeFilePipeline* pipeline;
            ~EndReading()
            {
                if (pipeline)
                    pipeline->endReading();
            }
        } endReading{pipeline.get()};
        auto readNext = [&](ColModel& model) {
            return pipeline ? pipeline->next(model) : reader.readNext(model);
        };
        GTACol2FileWriter writer(pipeline ? pipeline->out() : *result.stream);
        ColModel model;
        if (!conversion.fitBounds)
            result.checks.boundsRemedy = RunMessages::boundsRemedy();
        uint64_t writebackStarted = 0;
        const bool leftToLastSync = replacedSoon && OutputFile::lastSyncWritesAll;
        while (readNext(model)) {
            const uint64_t clampedBefore = writer.clampedComponents();
            writer.writeModel(model);
            if (!pipeline && settings.writebackAsWritten && !leftToLastSync &&
                writer.bytesWritten() - writebackStarted >= RunSettings::writebackStep) {
                result.outputFile->startWriteback();
                writebackStarted = writer.bytesWritten();
            }
            if (clampedBefore == 0 && writer.clampedComponents() > 0)
                result.firstClamped = model.name.c_str();
            result.checks.check(model, writer.stored());
            ++result.models;
        }
        // The calling thread waits for a lone worker: it makes the last write of the
        // output (all of a small one, which the stream's buffer holds) before naming
        // it. A pipeline's writes end there too, so that the worker starts the next
        // file while they are made.
        if (pipeline) {
            pipeline->endReading();
            pipeline->endWrites();
        }
        if (settings.loneWorker || pipeline)
            result.flushAtCommit = true;
        result.bytesWritten = writer.bytesWritten();
        if (!result.flushAtCommit) {
            sendToDisk(result);
            // Written whole: it waits for its turn without its stream's buffer.
            if (result.outputFile->keepWithoutStream())
                result.stream.reset();
        }
        // The file's own checks are done: what only they needed goes here, not on
        // the thread that tells them.
        result.checks.forgetSeenNames();
        result.writtenId = result.outputFile->id();
        result.clamped = writer.clampedComponents();
        result.changed = reader.counts;
        result.pipeline = std::move(pipeline);
    } catch (...) {
        result.failure = std::current_exception();
        if (pipeline) {
            pipeline->finishAfter(result.failure);
            pipeline.reset();
        }
        // An output that did not convert completely is removed at once (the stream
        // closes it first), and an earlier file of its name stays as it was.
        result.stream.reset();
        result.outputFile.reset();
    }
    return result;
}

void SourceConversion::sendToDisk(ConvertedFile& result) const
{
    result.stream->flush();
    // An output that the next file replaces is most likely gone before the run's last
    // sync, which writes it where it stays: its blocks, never allocated then, cost
    // nothing to free. Started now, its writeback gives it blocks that the file
    // system must free again, which costs 100 us an output where freed blocks are
    // discarded on the disk (the `discard` mount option).
    if (result.replacedSoon && OutputFile::lastSyncWritesAll) {
        result.outputFile->leaveWritebackToLastSync();
        return;
    }
    if (!result.outputFile->sendToDisk(result.bytesWritten, settings.writebackAsWritten))
        outputSync.leftToSync();
}

void SourceConversion::finishWrites(ConvertedFile& result) const
{
    if (!result.flushAtCommit)
        return;
    if (result.pipeline) {
        result.pipeline->finish();
        result.pipeline.reset();
    }
    sendToDisk(result);
    result.flushAtCommit = false;
}
