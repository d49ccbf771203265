// The game's datagrams against byte tables the test writes itself, little-endian
// by hand, and the decoders against damaged and hostile bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/app.h"
#include "net/records.h"

namespace {

// A datagram written byte by byte, independently of the game's encoder.
struct Bytes {
    // Zero-filled at construction, so any offset the test does not write (padding, unused fields,
    // the tail after a record) reads as 0.
    std::vector<uint8_t> b;
    explicit Bytes(size_t n) : b(n, 0) {}
    void u8(size_t at, unsigned v) { b[at] = (uint8_t)v; }
    // Writes the value's two's-complement bits least significant byte first, whatever the host's
    // byte order: 0x12345678 at offset 4 gives 78 56 34 12 in bytes 4..7. There is no bounds
    // check, so at + 3 must stay below the size.
    void i32(size_t at, int32_t v) {
        uint32_t u = (uint32_t)v;
        for (int k = 0; k < 4; k++) b[at + k] = (uint8_t)(u >> (8 * k));
    }
    // Copies the float's IEEE-754 bits into an integer and reuses i32, so floats land in the same
    // little-endian order: 1.0f, with bits 0x3F800000, becomes 00 00 80 3F.
    void f32(size_t at, float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        i32(at, (int32_t)u);
    }
};

// The update record of the table, with a distinct value in every field.
Bytes updateBytes() {
    // The layout is the mark at 0 and type 2 at 1, single bytes from 2 to 12 with 11 left zero,
    // four 32-bit integers at 16..28, nineteen floats at 32..104, bytes at 108..110, and the end
    // marker 5 at 111.
    Bytes d(112);
    d.u8(0, 0x42);
    d.u8(1, 2);
    d.u8(2, 0x02 | 0x20 | 0x80);
    d.u8(3, 4);
    d.u8(4, 1);
    d.u8(5, 1);
    d.u8(6, 0);
    d.u8(7, 1);
    d.u8(8, 1);
    d.u8(9, 1);
    d.u8(10, 1);
    d.u8(12, 1);
    d.i32(16, 6);
    d.i32(20, 45);
    d.i32(24, 66);
    d.i32(28, 20);
    const float floats[] = {3.5f, 120.25f, -2.5f, 4.75f, 0.125f, -0.25f, 0.0625f, -0.03125f,
                            88.5f, 1.75f, 12.5f, 0.3f, 0.45f, -1.5f, 2.25f, 10.6f,
                            1.5f, 3.25f, 4.5f};
    // The floats sit 4 bytes apart from offset 32, so the last one (i = 18) fills 104..107, just
    // before the trailing bytes.
    for (int i = 0; i < 19; i++) d.f32(32 + 4 * i, floats[i]);
    // A negative value is stored as its two's-complement byte, so -7 becomes 249 and -100 becomes
    // 156.
    d.u8(108, (uint8_t)(int8_t)-7);
    d.u8(109, (uint8_t)(int8_t)-100);
    d.u8(110, 2);
    d.u8(111, 5);
    return d;
}

}  // namespace

TEST(NetRecords, EveryRecordIsWrittenByteForByteAsTheTablesSay) {
    uint8_t out[LARGEST_RECORD_SIZE];

    Bytes key(5);
    key.u8(0, 0x42);
    key.u8(1, 1);
    key.u8(2, 0x08 | 0x40);
    key.u8(3, (uint8_t)(int8_t)-3);
    key.u8(4, 5);
    // The key record is five bytes: mark, type 1, key flags, a signed byte, and the end marker.
    ASSERT_EQ(encodeKeyRecord(KeyRecord{0x08 | 0x40, -3}, out), 5);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), key.b);

    // The initialisers follow the field order and repeat updateBytes' values one for one, so a
    // change to either must be matched in the other.
    UpdateRecord u = {0x02 | 0x20 | 0x80, 4, 1, 1, 0, 1, 1, 1, 1, 1, 6, 45, 66, 20,
                      3.5f, 120.25f, -2.5f, 4.75f, 0.125f, -0.25f, 0.0625f, -0.03125f,
                      88.5f, 1.75f, 12.5f, 0.3f, 0.45f, -1.5f, 2.25f, 10.6f,
                      1.5f, 3.25f, 4.5f, -7, -100, 2};
    ASSERT_EQ(encodeUpdateRecord(u, out), 112);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 112), updateBytes().b);

    Bytes paint(24);
    paint.u8(0, 0x42);
    paint.u8(1, 3);
    paint.f32(4, -1.25f);
    paint.f32(8, 2.5f);
    paint.f32(12, 0.75f);
    paint.u8(16, 150);
    paint.u8(17, 1);
    paint.u8(18, 2);
    paint.u8(19, 255);
    paint.u8(20, 5);
    // The paint record has floats at 4, 8 and 12 and four bytes at 16..19; bytes 2, 3 and 21..23
    // stay zero.
    ASSERT_EQ(encodePaintRecord(PaintRecord{-1.25f, 2.5f, 0.75f, 150, 1, 2, 255}, out), 24);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 24), paint.b);

    Bytes explosion(32);
    explosion.u8(0, 0x42);
    explosion.u8(1, 6);
    explosion.u8(2, 1);
    explosion.u8(3, 2);
    explosion.u8(4, 3);
    explosion.f32(8, 1.5f);
    explosion.f32(12, 9.75f);
    explosion.f32(16, 2.5f);
    explosion.f32(20, 0.375f);
    explosion.f32(24, -4.5f);
    explosion.u8(28, 5);
    // The three leading bytes go to 2..4 and the five floats to 8..24; bytes 5..7 and 29..31 stay
    // zero.
    ASSERT_EQ(encodeExplosionRecord(ExplosionRecord{1, 2, 3, 1.5f, 9.75f, 2.5f, 0.375f, -4.5f}, out), 32);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 32), explosion.b);

    // an 81-character line travels as its first 80 characters
    std::string line(81, 'x');
    // The 'E' at index 79 is the last character kept. Index 80 is dropped, so the record carries
    // 80 text bytes with no terminator, then the end marker at 82.
    line[0] = 'H';
    line[79] = 'E';
    Bytes chat(83);
    chat.u8(0, 0x42);
    chat.u8(1, 4);
    for (int i = 0; i < 80; i++) chat.u8(2 + i, (uint8_t)line[i]);
    chat.u8(82, 5);
    ASSERT_EQ(encodeChatRecord(line.c_str(), out), 83);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 83), chat.b);

    // The connect record opens with 'c' instead of the mark and has no type byte: integers at 4, 8
    // and 12, the name field from 16, floats at 56..64, and the end marker at 68.
    Bytes connect(70);
    connect.u8(0, 'c');
    connect.i32(4, -123456);
    connect.i32(8, 7);
    connect.i32(12, 3928);
    const char* name = "pelko";
    for (int i = 0; name[i]; i++) connect.u8(16 + i, (uint8_t)name[i]);
    connect.f32(56, 0.25f);
    connect.f32(60, 0.5f);
    connect.f32(64, 1.0f);
    connect.u8(68, 5);
    ConnectRecord c = {-123456, 7, 3928, "pelko", {0.25f, 0.5f, 1.0f}};
    ASSERT_EQ(encodeConnectRecord(c, out), 70);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 70), connect.b);
}

TEST(NetRecords, DecodersReadTheTablesFieldByField) {
    Bytes d = updateBytes();
    UpdateRecord u;
    // The third argument is the offset where decoding starts inside the buffer; 0 reads from the
    // front.
    ASSERT_TRUE(decodeUpdateRecord(d.b.data(), d.b.size(), 0, u));
    EXPECT_EQ(u.keys, 0x02 | 0x20 | 0x80);
    EXPECT_EQ(u.characterIndex, 4);
    EXPECT_EQ(u.typing, 1);
    EXPECT_EQ(u.chosen, 1);
    EXPECT_EQ(u.grabActive, 1);
    EXPECT_EQ(u.kills, 6);
    EXPECT_EQ(u.recovery, 45);
    EXPECT_EQ(u.state, 66);
    EXPECT_EQ(u.slowRequest, 20);
    EXPECT_FLOAT_EQ(u.slowFactor, 3.5f);
    EXPECT_FLOAT_EQ(u.health, 120.25f);
    EXPECT_FLOAT_EQ(u.x, -2.5f);
    EXPECT_FLOAT_EQ(u.y, 4.75f);
    EXPECT_FLOAT_EQ(u.power, 1.75f);
    EXPECT_FLOAT_EQ(u.beamHoldTime, 4.5f);
    EXPECT_EQ(u.lagTicks, -7);
    EXPECT_EQ(u.pingToken, -100);
    EXPECT_EQ(u.lastHitBy, 2);

    // bytes past the end of a datagram read as zero: a chat record cut right
    // after its end marker still reads
    Bytes chat(83);
    chat.u8(0, 0x42);
    chat.u8(1, 4);
    for (int i = 0; i < 80; i++) chat.u8(2 + i, 'a' + i % 26);
    chat.u8(82, 5);
    ChatRecord text;
    ASSERT_TRUE(decodeChatRecord(chat.b.data(), 83, 0, text));
    EXPECT_EQ(std::strlen(text.text), 80u);  // ends inside its buffer
    // 79 % 26 is 1, so the last character kept is 'b'.
    EXPECT_EQ(text.text[79], 'a' + 79 % 26);

    Bytes connect(128);
    connect.u8(0, 'c');
    connect.i32(4, 99);
    connect.i32(12, 3928);
    for (int i = 0; i < 40; i++) connect.u8(16 + i, 'n');  // no terminator in the name field
    connect.u8(68, 5);
    connect.u8(100, 77);  // past 70: ignored
    ConnectRecord c;
    // The buffer is 128 bytes, but only the first 70 are read.
    ASSERT_TRUE(decodeConnectRecord(connect.b.data(), connect.b.size(), c));
    EXPECT_EQ(c.level, 99);
    EXPECT_EQ(c.build, 3928);
    // The name field holds 40 'n' bytes and no terminator, yet the decoded name has 39 characters,
    // so it ends inside its buffer.
    EXPECT_EQ(std::strlen(c.name), 39u);
}

TEST(NetRecords, DamagedAndHostileBytesAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Bytes good = updateBytes();
    UpdateRecord u;

    // a non-finite float anywhere drops the whole record
    for (int at = 32; at <= 104; at += 4) {
        for (float bad : {nan, inf, -inf}) {
            Bytes d = good;
            d.f32((size_t)at, bad);
            EXPECT_FALSE(decodeUpdateRecord(d.b.data(), d.b.size(), 0, u)) << "float at " << at;
        }
    }
    // truncated: the end marker is missing
    for (size_t cut : {0u, 1u, 2u, 60u, 111u}) EXPECT_FALSE(decodeUpdateRecord(good.b.data(), cut, 0, u)) << cut;
    // wrong mark, type or end marker; an offset past the end
    for (size_t at : {0u, 1u, 111u}) {
        Bytes d = good;
        // XOR with 0x10 flips one bit, so the mark, the type or the end marker no longer holds its
        // expected value.
        d.u8(at, d.b[at] ^ 0x10);
        EXPECT_FALSE(decodeUpdateRecord(d.b.data(), d.b.size(), 0, u)) << at;
    }
    // Offset 500 lies past the 112-byte buffer.
    EXPECT_FALSE(decodeUpdateRecord(good.b.data(), good.b.size(), 500, u));
    EXPECT_FALSE(decodeUpdateRecord(nullptr, 112, 0, u));

    // Each row gives the record type, its total size, the offset of the end marker, and the float
    // slot that gets the NaN. Every other byte is zero, so the NaN is the only reason left for
    // refusal.
    struct FloatCase {
        int type, size, endAt, floatAt;
    } floatCases[] = {{3, 24, 20, 4}, {3, 24, 20, 12}, {6, 32, 28, 8}, {6, 32, 28, 24}};
    for (const FloatCase& fc : floatCases) {
        Bytes d((size_t)fc.size);
        d.u8(0, 0x42);
        d.u8(1, (unsigned)fc.type);
        d.u8((size_t)fc.endAt, 5);
        d.f32((size_t)fc.floatAt, nan);
        PaintRecord p;
        ExplosionRecord e;
        bool read = fc.type == 3 ? decodePaintRecord(d.b.data(), d.b.size(), 0, p)
                                 : decodeExplosionRecord(d.b.data(), d.b.size(), 0, e);
        EXPECT_FALSE(read) << "type " << fc.type << " float at " << fc.floatAt;
    }

    Bytes connect(70);
    connect.u8(0, 'c');
    // The build is written as in the encoder test; the level stays 0.
    connect.i32(12, 3928);
    connect.f32(60, inf);
    connect.u8(68, 5);
    ConnectRecord c;
    EXPECT_FALSE(decodeConnectRecord(connect.b.data(), 70, c));
    // With the infinity replaced by 1.0, the same bytes are accepted.
    connect.f32(60, 1);
    EXPECT_TRUE(decodeConnectRecord(connect.b.data(), 70, c));
    // A size of 68 stops just before the end marker.
    EXPECT_FALSE(decodeConnectRecord(connect.b.data(), 68, c));  // the end marker did not arrive
    EXPECT_TRUE(isPing((const uint8_t*)"PIxyz", 5));
    EXPECT_FALSE(isPing((const uint8_t*)"P", 1));
}

TEST(NetRecords, StartUpCheckComparesTheSizesTheEncodersWrite) {
    int sizes[6];
    // The six slots are filled in the order update, paint, explosion, key, chat, connect.
    measureRecordSizes(sizes);
    EXPECT_EQ(sizes[0], 112);
    EXPECT_EQ(sizes[1], 24);
    EXPECT_EQ(sizes[2], 32);
    EXPECT_EQ(sizes[3], 5);
    EXPECT_EQ(sizes[4], 83);
    EXPECT_EQ(sizes[5], 70);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(checkRecordSizes(sizes[0], sizes[1], sizes[2], sizes[3], sizes[4], sizes[5]));
    // Chat at 82 instead of 83 fails and prints one error line. The passing call before it prints
    // nothing, since the captured text is exactly that one line.
    EXPECT_FALSE(checkRecordSizes(112, 24, 32, 5, 82, 70));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR! Dirkan! CHAT_SIZE should be 83!!!\n");
}
