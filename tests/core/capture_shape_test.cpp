// The capture over a generated client log of the second game shape: every identification becomes one block that
// is its printed lines joined, whatever stands around it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "SecondShapeGenerator.h"
#include "capture/LogReader.h"

namespace {

TEST(SecondShapeCapture, AGeneratedLogGivesEachIdentificationWhole) {
    const hoardex::bench::SecondShapeGenerator generator(5);
    constexpr std::uint64_t kCount = 500;
    const hoardex::CaptureShape& shape = hoardex::secondCaptureShape();
    for (const bool stamps : {false, true}) {
        const std::string log = generator.log(kCount, stamps);
        hoardex::LogReader reader(hoardex::TextEncoding::Cp1251, hoardex::defaultLogPatterns(shape), 0,
                                  hoardex::LogForm::Text, shape);
        reader.feed(log, hoardex::LogReader::Clock::time_point{});
        const std::vector<hoardex::LogBlock> blocks = reader.take();
        ASSERT_EQ(blocks.size(), kCount) << "stamps " << stamps;
        for (std::uint64_t i = 0; i < kCount; ++i) {
            // The block is the object's own lines, from «Предмет "» on.
            std::string joined;
            const std::vector<std::string> printed = generator.printedLines(i);
            for (std::size_t k = 1; k < printed.size(); ++k)
                joined.append(joined.empty() ? "" : " ").append(printed[k]);
            ASSERT_EQ(blocks[i].line, joined) << "identification " << i << ", stamps " << stamps;
        }
    }
}

} // namespace
