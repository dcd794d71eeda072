// Reports a user must see: one line each on stderr, once per run, to every listener; outside
// input quoted and cut.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Report.h"

using namespace pelmora;

namespace {

// What the code under test writes on stderr while it is alive.
class StderrCapture {
public:
    // Flushing first sends text already buffered to the real stderr. Swapping descriptor 2 itself,
    // not the stream, also catches code that writes to the descriptor directly.
    StderrCapture() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = dup(2);
        dup2(fileno(file_), 2);
    }
    // After dup2, file_ and descriptor 2 share one file offset: the rewind moves both, and reading
    // to the end puts both back where the next write belongs.
    std::string Text() {
        std::fflush(stderr);
        std::string out;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) out += static_cast<char>(c);
        return out;
    }
    // The flush comes while descriptor 2 still points at the temporary file, so leftover text does
    // not spill onto the real stderr once it is restored.
    ~StderrCapture() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        std::fclose(file_);
    }

private:
    FILE* file_;
    int saved_;
};

// Report is used without an instance, so its settings and remembered lines would carry over from
// one test to the next unless both ends reset them.
struct ReportTest : ::testing::Test {
    void SetUp() override {
        Report::Reset();
        Report::SetProgram("pelmora-test");
    }
    void TearDown() override {
        Report::Reset();
        Report::SetProgram("pelmora");
        Report::SetStderr(true);
    }
};

TEST_F(ReportTest, SaysEachLineOnceOnStderrToListenersAndInTheLogWhetherTheLogIsOnOrNot) {
    Log::SetEnabled(false);
    std::vector<std::string> heard, logged;
    int id = Report::AddListener([&](std::string_view line) { heard.emplace_back(line); });
    int logId = Log::AddListener([&](Log::Level level, std::string_view line) {
        if (level == Log::Level::Warning) logged.emplace_back(line);
    });
    std::string err;
    {
        StderrCapture capture;
        Report::Problem("cannot write /x: disk full");
        Report::Problem("cannot write /x: disk full");
        Report::Problem("kept aside /p.corrupt");
        // Read inside the block, since the destructor closes the file.
        err = capture.Text();
    }
    Report::RemoveListener(id);
    Log::RemoveListener(logId);
    EXPECT_EQ(err, "pelmora-test: cannot write /x: disk full\npelmora-test: kept aside /p.corrupt\n");
    EXPECT_EQ(heard, (std::vector<std::string>{"cannot write /x: disk full", "kept aside /p.corrupt"}));
    EXPECT_EQ(logged, heard);
    // Three calls, two different lines: the repeat is not counted.
    EXPECT_EQ(Report::Count(), 2u);

    // The count goes on from 2 to 3 although nothing is printed, so turning stderr off silences
    // the output without dropping the report.
    Report::SetStderr(false);
    StderrCapture capture;
    Report::Problem("a third line");
    EXPECT_EQ(capture.Text(), "");
    EXPECT_EQ(Report::Count(), 3u);
}

struct QuoteCase {
    const char* name;
    std::string input;
    // Limits the bytes taken from the input; the quotes and the "more bytes" tail come on top.
    std::size_t max;
    std::string shown;
};
// Found by GoogleTest through the argument's namespace; printing just the name keeps the
// ten-million-byte input out of the test output.
void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

class ReportQuote : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(ReportQuote, ShowsAtMostTheLimitWithNothingThatCouldUpsetATerminal) {
    EXPECT_EQ(Report::Quote(GetParam().input, GetParam().max), GetParam().shown);
}

// The tail counts what was left out: 10000000 - 200 = 9999800. The control-character input is
// built with an explicit length of 10 because it holds a zero byte, where a plain literal would
// end.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ReportQuote,
    ::testing::Values(QuoteCase{"Plain", "abc", 200, "'abc'"},
                      QuoteCase{"Empty", "", 200, "''"},
                      QuoteCase{"Long", std::string(10'000'000, 'x'), 200,
                                "'" + std::string(200, 'x') + "'... (9999800 more bytes)"},
                      // 2 + 3 + 3 bytes: the third Hangul syllable does not fit in 7.
                      QuoteCase{"CutBeforeACharacterThatDoesNotFit", "ab\xEA\xB0\x80\xEA\xB0\x81", 7,
                                "'ab\xEA\xB0\x80'... (3 more bytes)"},
                      QuoteCase{"ControlCharactersAndEscapes", std::string("a\nb\x1b[2J\0'\\", 10), 200,
                                "'a\\x0Ab\\x1B[2J\\x00\\x27\\x5C'"},
                      QuoteCase{"NotUtf8", "\xFF\xC0\x80\xE0\x80", 200, "'\\xFF\\xC0\\x80\\xE0\\x80'"},
                      QuoteCase{"Korean", "\xED\x95\x9C\xEA\xB8\x80", 200, "'\xED\x95\x9C\xEA\xB8\x80'"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
