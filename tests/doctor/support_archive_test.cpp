// The report's .tgz: every member comes back byte for byte, whatever its size against tar's
// 512-byte blocks, each header's checksum holds, and the system's tar reads the same.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "doctor/support_archive.h"
#include "scratch_folder.h"

namespace {

using tessaly::doctor::ArchiveMember;

// Inflates the whole of `data` in one pass, 4096 bytes of output at a time. The loop stops at the
// first return other than Z_OK, and the check below requires that return to be Z_STREAM_END.
std::string Gunzip(const std::string& data) {
    z_stream z{};
    // A window of 15 bits plus 16 makes zlib expect a gzip header and trailer rather than a zlib
    // wrapper.
    EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    std::string out;
    char chunk[4096];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    int r = Z_OK;
    while (r == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        r = inflate(&z, Z_NO_FLUSH);
        // This appends only what this pass produced: with 96 bytes of the 4096-byte chunk left
        // free, 4000 bytes are added.
        out.append(chunk, sizeof chunk - z.avail_out);
    }
    EXPECT_EQ(r, Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u);  // one gzip stream, nothing after it
    inflateEnd(&z);
    return out;
}

// The members a ustar stream holds (folders left out), each header's checksum checked.
std::vector<ArchiveMember> ReadTar(const std::string& tar) {
    std::vector<ArchiveMember> members;
    size_t at = 0;
    // The walk stops at a header whose first name byte is NUL, which is the start of the end
    // blocks, or when less than a whole 512-byte block remains.
    while (at + 512 <= tar.size() && tar[at] != '\0') {
        std::string header = tar.substr(at, 512);
        unsigned sum = 0;
        // The checksum adds all 512 header bytes as unsigned values, with the eight bytes of its
        // own field (148 to 155) counted as spaces (32).
        for (size_t i = 0; i < 512; ++i) sum += i >= 148 && i < 156 ? 32u : static_cast<unsigned char>(header[i]);
        EXPECT_EQ(std::strtoul(header.substr(148, 8).c_str(), nullptr, 8), sum) << header.c_str();
        EXPECT_EQ(header.substr(257, 6), std::string("ustar\0", 6));
        // The size field is 12 bytes of octal text. strtoull in base 8 stops at the first NUL or
        // space.
        const size_t size = std::strtoull(header.substr(124, 12).c_str(), nullptr, 8);
        at += 512;
        // Only type '0', a regular file, is kept. Its name is the header up to the first NUL.
        if (header[156] == '0') members.push_back({header.substr(0, header.find('\0')), tar.substr(at, size)});
        // Data is padded to whole blocks: a 513-byte member takes 1024 bytes, a 512-byte member
        // takes 512, and an empty member takes none.
        at += (size + 511) / 512 * 512;
    }
    // The member headers must be followed by exactly two zero blocks and nothing more.
    EXPECT_EQ(tar.size(), at + 1024);  // the two empty blocks of the end
    EXPECT_EQ(tar.find_first_not_of('\0', at), std::string::npos);
    return members;
}

std::vector<ArchiveMember> Members() {
    std::vector<ArchiveMember> members;
    // The sizes sit on both sides of a 512-byte block, plus an empty member and one of 5000 bytes
    // that spans ten blocks.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{511}, size_t{512}, size_t{513}, size_t{5000}}) {
        std::string data(size, '\0');
        // Each byte depends on both its position and the member's size, so a block that is shifted
        // or taken from another member shows up. The cast wraps the value modulo 256.
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + size);
        members.push_back({"part-" + std::to_string(size) + ".bin", data});
    }
    return members;
}

TEST(SupportArchive, EveryMemberComesBackWhole) {
    const std::vector<ArchiveMember> members = Members();
    const std::vector<ArchiveMember> read = ReadTar(Gunzip(tessaly::doctor::TarGz("report-1", members, 1765670400)));
    ASSERT_EQ(read.size(), members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        // Every name comes back under the folder given as TarGz's first argument.
        EXPECT_EQ(read[i].name, "report-1/" + members[i].name);
        EXPECT_EQ(read[i].data, members[i].data) << members[i].name;
    }
}

#ifndef _WIN32
TEST(SupportArchive, TheSystemsTarReadsIt) {
    const tessaly::testing::ScratchFolder scratch("tessaly-archive");
    const std::vector<ArchiveMember> members = Members();
    std::ofstream(scratch.Path() / "r.tgz", std::ios::binary) << tessaly::doctor::TarGz("report-1", members, 1765670400);
    // The single quotes keep the scratch paths as one shell word each, even with spaces in them.
    const std::string command = "tar -xzf '" + (scratch.Path() / "r.tgz").string() + "' -C '" + scratch.Path().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const ArchiveMember& m : members) {
        // tar recreates the report-1 folder that prefixes every member.
        std::ifstream in(scratch.Path() / "report-1" / m.name, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), m.data) << m.name;
    }
}
#endif

}  // namespace
