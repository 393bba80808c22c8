// SHA-256 against the standard's published examples, whole and fed in uneven pieces.
#include "base/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tessaly {
namespace {

struct Example {
    const char* name;
    std::string text;
    const char* digest;
};

// A byte view over the string's own storage, with no copy. The string must outlive the span.
std::span<const uint8_t> BytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

const Example kExamples[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    // 56 bytes: the length no longer fits the block, so padding takes a second one.
    {"two_blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"million_a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, DigestsOfTheStandardExamples) {
    // Hashes in one call with Of, then compares the lowercase hex form.
    for (const Example& e : kExamples) {
        EXPECT_EQ(Sha256::Hex(Sha256::Of(BytesOf(e.text))), e.digest) << e.name;
    }
}

TEST(Sha256, PiecesOfAnySizeGiveTheWholeDigest) {
    for (const Example& e : kExamples) {
        // 64 bytes is SHA-256's block. Pieces of 63, 64 and 65 end just before, on and just after
        // a block's end. Pieces of 1 and 7 fill a block over many calls, and 997 spans several
        // blocks.
        for (const size_t piece : {size_t{1}, size_t{7}, size_t{63}, size_t{64}, size_t{65}, size_t{997}}) {
            Sha256 hash;
            const std::span<const uint8_t> all = BytesOf(e.text);
            // The last piece takes only what remains; "abc" in pieces of 7 is one Update of 3
            // bytes. For the empty example the loop never runs, so Finish follows no Update at
            // all.
            for (size_t at = 0; at < all.size(); at += piece) hash.Update(all.subspan(at, std::min(piece, all.size() - at)));
            EXPECT_EQ(Sha256::Hex(hash.Finish()), e.digest) << e.name << " in pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace tessaly
