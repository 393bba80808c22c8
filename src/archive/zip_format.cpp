// Field-by-field decoding of the end record, the central directory header and the local header.
#include "archive/zip_format.h"

namespace tessaly::zip {

// Fields are read little-endian at the fixed 22-byte layout, whatever the host's byte order; the
// archive comment that follows is not read here.
bool ParseEndRecord(const uint8_t* b, EndRecord* out) {
    if (GetLe32(b) != kEndRecordSignature) return false;
    out->diskNumber = GetLe16(b + 4);
    out->centralDisk = GetLe16(b + 6);
    out->entriesOnDisk = GetLe16(b + 8);
    out->entriesTotal = GetLe16(b + 10);
    out->centralSize = GetLe32(b + 12);
    out->centralOffset = GetLe32(b + 16);
    out->commentLength = GetLe16(b + 20);
    return true;
}

// The last field ends at byte 46, the fixed size; the name, extra field and comment that follow
// are not read here, and RecordSize adds their lengths to step to the next header.
bool ParseCentralHeader(const uint8_t* b, CentralHeader* out) {
    if (GetLe32(b) != kCentralHeaderSignature) return false;
    out->versionMadeBy = GetLe16(b + 4);
    out->versionNeeded = GetLe16(b + 6);
    out->flags = GetLe16(b + 8);
    out->method = GetLe16(b + 10);
    out->dosDateTime = GetLe32(b + 12);
    out->crc32 = GetLe32(b + 16);
    out->compressedSize = GetLe32(b + 20);
    out->uncompressedSize = GetLe32(b + 24);
    out->nameLength = GetLe16(b + 28);
    out->extraLength = GetLe16(b + 30);
    out->commentLength = GetLe16(b + 32);
    out->diskStart = GetLe16(b + 34);
    out->internalAttributes = GetLe16(b + 36);
    out->externalAttributes = GetLe32(b + 38);
    out->localHeaderOffset = GetLe32(b + 42);
    return true;
}

// Uses the fixed 30-byte layout; the local name and extra field follow it, and nameLength and
// extraLength locate them.
bool ParseLocalHeader(const uint8_t* b, LocalHeader* out) {
    if (GetLe32(b) != kLocalHeaderSignature) return false;
    out->versionNeeded = GetLe16(b + 4);
    out->flags = GetLe16(b + 6);
    out->method = GetLe16(b + 8);
    out->dosDateTime = GetLe32(b + 10);
    out->crc32 = GetLe32(b + 14);
    out->compressedSize = GetLe32(b + 18);
    out->uncompressedSize = GetLe32(b + 22);
    out->nameLength = GetLe16(b + 26);
    out->extraLength = GetLe16(b + 28);
    return true;
}

bool LocalAgreesWithCentral(const LocalHeader& local, const CentralHeader& central) {
    // The method is compared before its support is checked, so a mismatch and an unsupported
    // method both give false.
    if (local.method != central.method) return false;
    if (local.method != kMethodStored && local.method != kMethodDeflated) return false;
    if (local.nameLength != central.nameLength) return false;
    // The local header's own bit-3 flag decides: when it is set, that header's crc-32 and sizes
    // may be zero, so only the method and name length are compared; for example, a local crc of 0
    // and sizes of 0 with bit 3 set still agree.
    if (local.flags & kFlagDataDescriptor) return true;
    return local.crc32 == central.crc32 && local.compressedSize == central.compressedSize &&
           local.uncompressedSize == central.uncompressedSize;
}

}  // namespace tessaly::zip
