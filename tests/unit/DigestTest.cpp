/*
 * Checks the MD5 and SHA-1 code against known digests, first on bytes in memory and then on files.
 * The in-memory helpers start a context, let FeedAll pass the input to an update callback in the
 * chosen split, finish the context and turn it into text, in that order. A digest must not depend
 * on how its input was split, so one expected value serves all three splits. The file tests write
 * files through the fixture and compare the text returned for a name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileAreaFixture.h"
#include "Files/Support/Digest.h"

namespace {

// How the input is handed over: whole, one byte at a time, or in uneven pieces with empty ones.
enum class Feed { Whole, Bytewise, Pieces };

// Empty data still makes one update call of length 0 under Whole, but no call under Bytewise or
// Pieces, so finishing a context that got no input is covered too.
template <class Update>
void FeedAll(const std::string& data, Feed feed, Update update) {
    if (feed == Feed::Whole) {
        update(data.data(), data.size());
        return;
    }
    // The offsets run 7, 71, 72, 135, 265, so pieces start inside a 64-byte block and the 64 after
    // the 7 crosses a block edge. A 0 does not advance the offset, but the index moves on, so the
    // loop still ends.
    const size_t pieces[] = {0, 7, 0, 64, 1, 63, 130};
    size_t at = 0, which = 0;
    while (at < data.size()) {
        size_t n = feed == Feed::Bytewise ? 1 : pieces[which++ % std::size(pieces)];
        // Cuts the last piece to what is left: 80 bytes go in as 0, 7, 0, 64, 1 and then 8 instead
        // of 63.
        n = std::min(n, data.size() - at);
        update(data.data() + at, n);
        at += n;
    }
}

std::string MD5Of(const std::string& data, Feed feed) {
    MD5Context ctx;
    MD5_Init(&ctx);
    FeedAll(data, feed, [&](const char* p, size_t n) { MD5_Update(&ctx, p, n); });
    MD5_Final(&ctx);
    char text[kMD5TextBytes];
    MD5_ToText(&ctx, text);
    return text;
}

std::string SHA1Of(const std::string& data, Feed feed) {
    SHA1Context ctx;
    SHA1_Reset(&ctx);
    FeedAll(data, feed, [&](const char* p, size_t n) { SHA1_Input(&ctx, p, n); });
    // A failed result becomes text that matches no digest, so the caller's comparison fails and
    // shows the reason.
    if (!SHA1_Result(&ctx)) return "<corrupted>";
    char text[kSHA1TextBytes];
    SHA1_ToText(&ctx, text);
    return text;
}

struct Vector {
    std::string input;
    const char* md5;  // null where the standard gives none
    const char* sha1;
};

const std::vector<Vector>& Vectors() {
    static const std::vector<Vector> v = {
        // RFC 1321 appendix A.5.
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"a", "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b", "32d10c7b8cf96570ca04ce37f2a19d84240d3a89"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f",
         "761c457bf73b14d27e9e9265c46f4b4dda11f940"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
        // FIPS 180-1 appendices A and B.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        // Block edges: 55 bytes pad within one block, 56 need a second.
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65", "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218", "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367", "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613", "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"},
        {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537", "f34c1488385346a55709ba056ddd08280dd4c6d6"},
    };
    return v;
}

TEST(Digest, StandardVectorsWholeAndInPieces) {
    for (const Vector& v : Vectors()) {
        for (Feed feed : {Feed::Whole, Feed::Bytewise, Feed::Pieces}) {
            EXPECT_EQ(MD5Of(v.input, feed), v.md5) << v.input.size() << " bytes, feed " << int(feed);
            EXPECT_EQ(SHA1Of(v.input, feed), v.sha1) << v.input.size() << " bytes, feed " << int(feed);
        }
    }
}

TEST(Digest, OneMillionA) {
    // FIPS 180-1 appendix C; the MD5 value is the widely published one for the same input.
    const std::string million(1000000, 'a');
    // 1,000,000 bytes are exactly 15,625 blocks of 64, so the padding needs a block of its own.
    EXPECT_EQ(SHA1Of(million, Feed::Pieces), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(MD5Of(million, Feed::Pieces), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Digest, Sha1InputAfterTheResultCorrupts) {
    SHA1Context ctx;
    SHA1_Reset(&ctx);
    SHA1_Input(&ctx, "abc", 3);
    ASSERT_TRUE(SHA1_Result(&ctx));
    EXPECT_TRUE(SHA1_Result(&ctx));  // a second call keeps the digest
    char text[kSHA1TextBytes];
    SHA1_ToText(&ctx, text);
    EXPECT_STREQ(text, "a9993e364706816aba3e25717850c26c9cd0d89d");
    SHA1_Input(&ctx, "d", 0);  // length 0 does nothing
    EXPECT_TRUE(SHA1_Result(&ctx));
    // One real byte after the result sets the corrupted flag, and the next result call fails.
    SHA1_Input(&ctx, "d", 1);
    EXPECT_TRUE(ctx.corrupted);
    EXPECT_FALSE(SHA1_Result(&ctx));
}

using DigestFileTest = FileAreaTest;

TEST_F(DigestFileTest, FilesReadToTheEndFromTheSaveAreaFirst) {
    std::string pattern(5000, '\0');  // over two 2048-byte pieces, with a short last piece
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    Write(game / "pattern.bin", pattern);
    Write(game / "both.txt", "game");
    // The save copy holds abc, so the known abc digests in the table show that it wins over the
    // game copy.
    Write(save / "both.txt", "abc");
    Write(game / "empty.txt", "");

    struct Case {
        const char* name;
        bool found;
        const char* md5;
        const char* sha1;
    } cases[] = {
        {"pattern.bin", true, "33d9712cc5eb0bf18a41ed54a908e412", "6c0a586b2761ee383bb0e7639c4ed091538442ea"},
        {"both.txt", true, "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"empty.txt", true, "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"missing.txt", false, "", ""},
        {"../outside.txt", false, "", ""},
    };
    Write(root / "outside.txt", "abc");
    for (const Case& c : cases) {
        // Starting with text means that a call which leaves a buffer untouched fails the
        // comparison, also for names that are not found.
        char md5[kMD5TextBytes] = "x";
        char sha1[kSHA1TextBytes] = "x";
        EXPECT_EQ(MD5_FileText(c.name, md5), c.found) << c.name;
        EXPECT_EQ(SHA1_FileText(c.name, sha1), c.found) << c.name;
        EXPECT_STREQ(md5, c.md5) << c.name;
        EXPECT_STREQ(sha1, c.sha1) << c.name;
    }
}

// A sparse file past 4 GiB: its digest must cover every byte. Reading 4 GiB takes a while, so
// this runs on request (--gtest_also_run_disabled_tests).
TEST_F(DigestFileTest, DISABLED_FilesOfFourGiBAndMore) {
    const fs::path big = save / "big.bin";
    // The file must exist before resize_file can grow it; the added bytes read as zeros.
    Write(big, "");
    // The cast comes before the shift because shifting a 32-bit int by 32 is undefined. A length
    // cut to 32 bits would leave only 3 of the 4,294,967,299 bytes.
    const uintmax_t size = (uintmax_t(1) << 32) + 3;
    fs::resize_file(big, size);
    char md5[kMD5TextBytes];
    ASSERT_TRUE(MD5_FileText("big.bin", md5));
    MD5Context ctx;
    MD5_Init(&ctx);
    static const char zeros[1 << 16] = {};
    for (uintmax_t left = size; left > 0;) {
        // The minimum is taken in uintmax_t, before narrowing to size_t. The loop feeds 65,536
        // full pieces and then the last 3 bytes.
        const size_t n = static_cast<size_t>(std::min<uintmax_t>(left, sizeof zeros));
        MD5_Update(&ctx, zeros, n);
        left -= n;
    }
    MD5_Final(&ctx);
    char expected[kMD5TextBytes];
    MD5_ToText(&ctx, expected);
    EXPECT_STREQ(md5, expected);
}

}  // namespace
