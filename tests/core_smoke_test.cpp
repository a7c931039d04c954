/*
 * Formats one number through RsString, with three project headers compiled in.
 */
#include <gtest/gtest.h>
#include "col2/GTAColFileWriter.h"
#include "collision/VXColFileReader.h"
#include "serial/RsMemoryStream.h"
TEST(smoke, builds) { RsString s("a %u", 4, 5u); EXPECT_STREQ(s.c_str(), "a 5"); }
