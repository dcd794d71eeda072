// libFuzzer target for the autoplayer's script file (pelmora-sim --script): card ids to tap and
// answers, separated by white space or commas. The reader makes one step of each token, in
// order; it takes every script of card ids 0..49 and the four answer words; a script it took,
// written back (with blanks or with commas), reads the same.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "sim/AutoPlayer.h"

namespace {

using pelmora::AutoPlayer;
using Step = AutoPlayer::Step;

bool Separator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> out;
    std::string tok;
    for (char c : text) {
        if (Separator(c)) {
            if (!tok.empty()) out.push_back(tok);
            tok.clear();
        } else {
            tok += c;
        }
    }
    if (!tok.empty()) out.push_back(tok);
    return out;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool AllDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// 0..49 as the game writes a card id: no sign, no leading zero.
bool CanonicalCard(const std::string& s) {
    return AllDigits(s) && s.size() <= 2 && (s.size() == 1 || s[0] != '0') && std::stoi(s) < 50;
}

bool Word(const std::string& s) { return s == "ok" || s == "go" || s == "cancel" || s == "stop"; }

// What one step read from `tok` must be: the card it names, or the answer the word gives.
bool StepMatches(const std::string& tok, const Step& step) {
    const std::string w = Lower(tok);
    if (w == "ok" || w == "go") return step.card == -1 && step.ok;
    if (w == "cancel" || w == "stop") return step.card == -1 && !step.ok;
    if (!AllDigits(tok) || tok.size() > 9) return false;
    const int id = std::stoi(tok);
    return id < 50 && step.card == id && !step.ok;
}

std::string Write(const std::vector<Step>& steps, const char* separator) {
    std::string out;
    for (const Step& s : steps) {
        if (!out.empty()) out += separator;
        out += s.card >= 0 ? std::to_string(s.card) : s.ok ? "ok" : "cancel";
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pelmora::fuzz::WatchReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<Step> steps;
    std::string error;
    const bool ok = AutoPlayer::ParseScript(text, steps, error);

    const std::vector<std::string> tokens = Tokens(text);
    bool plain = true;  // every token is a card id as written by the game or one of the words
    for (const std::string& t : tokens) plain = plain && (CanonicalCard(t) || Word(t));
    // A script of a few hundred plain steps is taken (any sane limit on its length is above that).
    if (plain && tokens.size() <= 256) PELMORA_FUZZ_CHECK(ok);

    if (ok) {
        PELMORA_FUZZ_CHECK(steps.size() == tokens.size());
        for (std::size_t i = 0; i < steps.size() && i < tokens.size(); ++i)
            PELMORA_FUZZ_CHECK(StepMatches(tokens[i], steps[i]));
        for (const char* separator : {" ", ",", "\n", " , "}) {
            std::vector<Step> again;
            std::string error2;
            PELMORA_FUZZ_CHECK(AutoPlayer::ParseScript(Write(steps, separator), again, error2));
            PELMORA_FUZZ_CHECK(again.size() == steps.size());
            for (std::size_t i = 0; i < again.size() && i < steps.size(); ++i)
                PELMORA_FUZZ_CHECK(again[i].card == steps[i].card && again[i].ok == steps[i].ok);
        }
    } else {
        PELMORA_FUZZ_CHECK(!error.empty());
        PELMORA_FUZZ_CHECK(pelmora::fuzz::FairMessage(error, text.size()));
    }

    pelmora::fuzz::ForgetReports();
    return 0;
}
