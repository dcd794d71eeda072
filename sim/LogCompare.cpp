#include "sim/LogCompare.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/Report.h"

namespace pelmora {

using nlohmann::json;

namespace {

bool ReadLines(const std::string& text, std::vector<json>& out, std::string& error) {
    std::istringstream in(text);
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty()) continue;
        json j = json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object() || !j.contains("ev")) {
            error = "line " + std::to_string(number) + " is not a game log event: " + Report::Quote(line);
            return false;
        }
        out.push_back(std::move(j));
    }
    return true;
}

json Other(const json& side) { return side.is_number_integer() ? json(1 - side.get<int>()) : side; }

void Swap(json& j, const char* a, const char* b) {
    if (!j.contains(a) || !j.contains(b)) return;
    std::swap(j[a], j[b]);
}

json Sorted(json a) {
    if (a.is_array()) std::sort(a.begin(), a.end());
    return a;
}

// The positions of the deal order that go to the two hands; the peer's order has them exchanged.
bool InHandA(int i) { return (i >= 22 && i <= 26) || (i >= 36 && i <= 40); }
bool InHandB(int i) { return (i >= 27 && i <= 31) || (i >= 41 && i <= 45); }

// The deal as this device laid it: what went where, with the two hands as sets (a device sorts
// its own hand as it lays it out), the hand the device dealt first under "a".
json DealShape(const json& table, bool mirrored) {
    json shape = json::object();
    json rest = json::array(), a = json::array(), b = json::array();
    if (!table.is_array()) return table;
    for (std::size_t i = 0; i < table.size(); ++i) {
        int pos = static_cast<int>(i);
        if (InHandA(pos)) a.push_back(table[i]);
        else if (InHandB(pos)) b.push_back(table[i]);
        else rest.push_back(table[i]);
    }
    shape["rest"] = rest;
    shape["a"] = Sorted(mirrored ? b : a);
    shape["b"] = Sorted(mirrored ? a : b);
    return shape;
}

// The event as the peer would have logged it.
json Mirrored(json e) {
    const std::string ev = e.value("ev", "");
    if (e.contains("side")) e["side"] = Other(e["side"]);
    if (ev == "skin") {
        e["from"] = Other(e["from"]);
        e["to"] = Other(e["to"]);
    }
    if (ev == "deal") {
        e["first"] = Other(e["first"]);
        Swap(e, "shake1", "shake2");
        Swap(e, "gp1", "gp2");
    }
    if (ev == "settle") {
        for (auto [a, b] : {std::pair{"score1", "score2"}, {"go1", "go2"}, {"shake1", "shake2"}, {"buck1", "buck2"},
                            {"gp1_before", "gp2_before"}, {"gp1", "gp2"}, {"hand1", "hand2"}})
            Swap(e, a, b);
        if (e.contains("piles") && e["piles"].is_object()) Swap(e["piles"], "0", "1");
    }
    return e;
}

// What both logs must hold alike.
json Comparable(json e, bool mirrored) {
    const std::string ev = e.value("ev", "");
    if (ev == "deal" && e.contains("table")) e["table"] = DealShape(e["table"], mirrored);
    if (ev == "settle") {
        // A hand is kept by slot; which slot a card sits in is each device's own layout.
        for (const char* h : {"hand1", "hand2"})
            if (e.contains(h)) e[h] = Sorted(e[h]);
        if (e.contains("floor")) e["floor"] = Sorted(e["floor"]);
    }
    return e;
}

}  // namespace

LogComparison CompareDeviceLogs(const std::string& first, const std::string& second) {
    LogComparison r;
    std::vector<json> a, b;
    std::string error;
    if (!ReadLines(first, a, error)) {
        r.difference = "the first log: " + error;
        return r;
    }
    if (!ReadLines(second, b, error)) {
        r.difference = "the second log: " + error;
        return r;
    }
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        json x = Comparable(a[i], false);
        json y = Comparable(Mirrored(b[i]), true);
        if (x != y) {
            r.difference = "event " + std::to_string(i + 1) + " differs: " + Report::Quote(a[i].dump()) + " against " +
                           Report::Quote(b[i].dump());
            r.events = i;
            return r;
        }
        if (a[i].value("ev", "") == "settle") ++r.games;
    }
    r.events = n;
    r.sameSoFar = true;
    if (a.size() != b.size()) {
        // A device that left stopped its log there; what both saw must still agree up to a settlement.
        r.difference = "the logs hold " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + " events";
        return r;
    }
    r.agree = true;
    return r;
}

}  // namespace pelmora
