// libFuzzer target for the room service's wire codec, both ways (platform/rooms/Protocol.h): the
// server's reading of a client's frame and the client's reading of the server's. Whatever the
// bytes, a reader answers a frame or a decode error with a short printable message; a frame it
// takes, written again, reads back as the same frame; the quick reading and writing of a table's
// frames agree with the full ones.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz/FuzzCheck.h"
#include "platform/rooms/Protocol.h"

namespace {

using namespace pelmora::protocol;

bool Printable(std::string_view s) {
    for (char c : s)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

template <class Decode, class Frame>
void CheckError(const Decode& d) {
    if (const auto* e = std::get_if<DecodeError>(&d)) {
        PELMORA_FUZZ_CHECK(e->message.size() <= kMaxErrorMessage);
        PELMORA_FUZZ_CHECK(Printable(e->message));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pelmora::fuzz::WatchReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    ClientDecode c = DecodeClient(text);
    CheckError<ClientDecode, ClientFrame>(c);
    if (const auto* frame = std::get_if<ClientFrame>(&c)) {
        ClientDecode again = DecodeClient(EncodeClient(*frame), kMaxClientFrame * 4);
        const auto* back = std::get_if<ClientFrame>(&again);
        PELMORA_FUZZ_CHECK(back && *back == *frame);
    }

    // The quick reading of a table's frames reads only what the full reading reads, and the same.
    if (auto quick = DecodeClientQuickly(text)) {
        ClientDecode full = DecodeClientFully(text, kMaxClientFrame * 4);
        const auto* same = std::get_if<ClientFrame>(&full);
        PELMORA_FUZZ_CHECK(same && *same == *quick);
    }

    ServerDecode s = DecodeServer(text);
    CheckError<ServerDecode, ServerFrame>(s);
    if (const auto* frame = std::get_if<ServerFrame>(&s)) {
        ServerDecode again = DecodeServer(EncodeServer(*frame), kMaxServerFrame * 4);
        const auto* back = std::get_if<ServerFrame>(&again);
        PELMORA_FUZZ_CHECK(back && *back == *frame);
        // Relays written the quick way are what the full writer writes.
        PELMORA_FUZZ_CHECK(EncodeServer(frame->message, frame->seq, std::nullopt) ==
                           EncodeServerFully(frame->message, frame->seq, std::nullopt));
    }

    // A limit below the text's size refuses it unread.
    if (size > 0) {
        ClientDecode small = DecodeClient(text, size - 1);
        PELMORA_FUZZ_CHECK(std::holds_alternative<DecodeError>(small));
    }
    pelmora::fuzz::ForgetReports();
    return 0;
}
