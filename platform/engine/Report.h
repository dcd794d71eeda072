#pragma once
// What a user must know, said without any switch: bad input a program refused, data it kept
// aside, storage it could not write, a service it had to turn off. Each report is one line on
// stderr ("<program>: <line>"), a warning in the log, and a call to every listener (the desktop
// game shows it to the player). The same line is said once per run, however often it happens.
//
// The log stays for everything else; it may be switched off while reports go on.
// Safe to call from any thread; listeners run on the thread that reports.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace pelmora::Report {

// Says `line` (once per run for the same line).
void Problem(std::string_view line);

// The name written before each line on stderr (default "pelmora").
void SetProgram(std::string_view name);
// Whether reports go to stderr (default on). Tests that go through many bad inputs turn it off.
void SetStderr(bool on);

using Listener = std::function<void(std::string_view line)>;
int AddListener(Listener listener);  // returns an id for RemoveListener
void RemoveListener(int id);

// How many different lines were said so far.
std::size_t Count();
// Forgets the lines said, so they may be said again (a test's fresh start).
void Reset();

// Outside input as a report shows it: at most `max` bytes of it (cut at a character boundary,
// with "..." and the number of bytes left out), control characters and bytes that are not UTF-8
// written as \xNN, in single quotes.
std::string Quote(std::string_view input, std::size_t max = 200);

}  // namespace pelmora::Report
