// The frames a table at play sends all the time (calls, events, acks) and the relays the server
// sends for them, read and written straight from and to the text, as our clients and the server
// write them: one flat object without spaces, plain ASCII texts without escapes, whole numbers.
// Any frame outside that is left to the full reading and writing (a JSON document), so the quick
// reader never has to say why a frame is wrong, and what it reads or writes is what the full
// reader reads or the full writer writes.
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rooms/Protocol.h"

namespace pelmora::protocol {

namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// A text the quick path takes as it stands: printable ASCII without quotes or backslashes.
bool Plain(std::string_view s) {
    for (char c : s)
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
    return true;
}

class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    bool Eat(char c) {
        if (p_ < s_.size() && s_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    bool AtEnd() const { return p_ == s_.size(); }

    std::optional<std::string_view> Text() {
        if (!Eat('"')) return std::nullopt;
        const std::size_t start = p_;
        while (p_ < s_.size()) {
            const char c = s_[p_];
            if (c == '"') return s_.substr(start, p_++ - start);
            if (c < 0x20 || c > 0x7e || c == '\\') return std::nullopt;
            ++p_;
        }
        return std::nullopt;
    }

    // At most 18 digits, no leading zero, no fraction or exponent: a whole number any JSON reader
    // takes as one. "-0" is left to the full reading.
    std::optional<std::int64_t> Whole() {
        const bool negative = Eat('-');
        const std::size_t start = p_;
        std::int64_t v = 0;
        while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') {
            if (p_ - start == 18) return std::nullopt;
            v = v * 10 + (s_[p_] - '0');
            ++p_;
        }
        const std::size_t digits = p_ - start;
        if (digits == 0 || (s_[start] == '0' && (digits > 1 || negative))) return std::nullopt;
        if (p_ < s_.size() && (s_[p_] == '.' || s_[p_] == 'e' || s_[p_] == 'E')) return std::nullopt;
        return negative ? -v : v;
    }

    // An array of texts and 32-bit whole numbers, as a call's arguments.
    std::optional<std::vector<RpcArg>> Args() {
        if (!Eat('[')) return std::nullopt;
        std::vector<RpcArg> out;
        if (Eat(']')) return out;
        do {
            if (out.size() == kMaxArgs) return std::nullopt;
            if (p_ < s_.size() && s_[p_] == '"') {
                auto t = Text();
                if (!t || t->size() > kMaxArgText) return std::nullopt;
                out.emplace_back(std::string(*t));
            } else {
                auto v = Whole();
                if (!v || *v < kInt32Min || *v > kInt32Max) return std::nullopt;
                out.emplace_back(static_cast<int>(*v));
            }
        } while (Eat(','));
        if (!Eat(']')) return std::nullopt;
        return out;
    }

private:
    std::string_view s_;
    std::size_t p_ = 0;
};

// A field seen once; a second one sends the frame to the full reading.
template <class T, class U>
bool Take(std::optional<T>& slot, std::optional<U> value) {
    if (slot || !value) return false;
    slot = std::move(*value);
    return true;
}

std::optional<RpcTarget> Target(std::string_view s, bool buffered) {
    if (s == "others") return RpcTarget::Others;
    if (s == "all") return RpcTarget::All;
    if (s == "allBuffered" && buffered) return RpcTarget::AllBuffered;
    return std::nullopt;
}

void Whole(std::string& out, std::int64_t v) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(digits, end);
}

void Args(std::string& out, const std::vector<RpcArg>& args) {
    out += '[';
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) out += ',';
        if (const int* n = std::get_if<int>(&args[i])) {
            Whole(out, *n);
        } else {
            out += '"';
            out += std::get<std::string>(args[i]);
            out += '"';
        }
    }
    out += ']';
}

bool PlainArgs(const std::vector<RpcArg>& args) {
    for (const RpcArg& a : args)
        if (const auto* s = std::get_if<std::string>(&a); s && !Plain(*s)) return false;
    return true;
}

}  // namespace

std::optional<ClientFrame> DecodeClientQuickly(std::string_view text) {
    Reader r(text);
    if (!r.Eat('{') || r.Eat('}')) return std::nullopt;
    std::optional<std::string_view> op, method, target;
    std::optional<std::int64_t> view, code, seq, rid, ack;
    std::optional<std::vector<RpcArg>> args, data;
    do {
        const auto key = r.Text();
        if (!key || !r.Eat(':')) return std::nullopt;
        bool taken = false;
        if (*key == "op") taken = Take(op, r.Text());
        else if (*key == "view") taken = Take(view, r.Whole());
        else if (*key == "method") taken = Take(method, r.Text());
        else if (*key == "target") taken = Take(target, r.Text());
        else if (*key == "args") taken = Take(args, r.Args());
        else if (*key == "code") taken = Take(code, r.Whole());
        else if (*key == "data") taken = Take(data, r.Args());
        else if (*key == "seq") taken = Take(seq, r.Whole());
        else if (*key == "rid") taken = Take(rid, r.Whole());
        else if (*key == "ack") taken = Take(ack, r.Whole());
        if (!taken) return std::nullopt;
    } while (r.Eat(','));
    if (!r.Eat('}') || !r.AtEnd() || !op) return std::nullopt;

    ClientFrame frame{rid, Bye{}, std::nullopt};
    if (ack) {
        if (*ack < 0) return std::nullopt;
        frame.ack = *ack;
    }
    if (*op == "rpc") {
        if (code || data || seq || !view || !method || !target) return std::nullopt;
        if (*view < 1 || *view > kInt32Max || !IsValidName(*method)) return std::nullopt;
        const auto to = Target(*target, true);
        if (!to) return std::nullopt;
        frame.message = RpcRequest{static_cast<int>(*view), std::string(*method), *to,
                                   args ? std::move(*args) : std::vector<RpcArg>{}};
    } else if (*op == "event") {
        if (view || method || args || seq || !code || !target) return std::nullopt;
        if (*code < 0 || *code > 255) return std::nullopt;
        const auto to = Target(*target, false);
        if (!to) return std::nullopt;
        frame.message = EventRequest{static_cast<int>(*code), *to, data ? std::move(*data) : std::vector<RpcArg>{}};
    } else if (*op == "ack") {
        if (view || method || target || args || code || data || !seq || *seq < 0) return std::nullopt;
        frame.message = Ack{*seq};
    } else {
        return std::nullopt;
    }
    return frame;
}

std::optional<std::string> EncodeServerQuickly(const ServerMessage& message, std::int64_t seq,
                                               std::optional<std::int64_t> rid) {
    if (rid) return std::nullopt;
    std::string out;
    if (const auto* m = std::get_if<RpcRelay>(&message)) {
        if (!Plain(m->method) || !PlainArgs(m->args)) return std::nullopt;
        out.reserve(64 + m->method.size() + 12 * m->args.size());
        out += "{\"op\":\"rpc\",\"view\":";
        Whole(out, m->view);
        out += ",\"method\":\"";
        out += m->method;
        out += "\",\"args\":";
        Args(out, m->args);
        out += ",\"sender\":";
        Whole(out, m->sender);
    } else if (const auto* e = std::get_if<EventRelay>(&message)) {
        if (!PlainArgs(e->data)) return std::nullopt;
        out.reserve(64 + 12 * e->data.size());
        out += "{\"op\":\"event\",\"code\":";
        Whole(out, e->code);
        out += ",\"data\":";
        Args(out, e->data);
        out += ",\"sender\":";
        Whole(out, e->sender);
    } else {
        return std::nullopt;
    }
    if (seq > 0) {
        out += ",\"seq\":";
        Whole(out, seq);
    }
    out += '}';
    return out;
}

}  // namespace pelmora::protocol
