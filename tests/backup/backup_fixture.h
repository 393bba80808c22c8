// What the backup tests share: a store filled with named files and committed, and the files of
// a folder read back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "backup/backup_store.h"

namespace tessaly::backup::test {

using Files = std::map<std::string, std::string>;  // name -> content

inline std::span<const uint8_t> BytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::filesystem::path PathOf(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One backup of `files` for `serial` under `root`, started at `when`: its final folder, or
// empty when it failed (`error` then says why).
inline std::string MakeBackup(const std::string& root, const std::string& serial, std::time_t when, const Files& files,
                              int* error = nullptr) {
    BackupStore::BeginOutcome outcome;
    std::string why;
    int failed = 0;
    auto store = BackupStore::Begin(root, serial, when, &outcome, &why, &failed);
    if (!store) {
        if (error) *error = failed;
        return {};
    }
    for (const auto& [name, content] : files) {
        const std::span<const uint8_t> part = BytesOf(content);
        if ((failed = store->Add(name, std::span<const std::span<const uint8_t>>(&part, 1))) != 0) break;
    }
    if (failed == 0) failed = store->Commit({{"serial", serial}});
    else store->Abandon();
    if (error) *error = failed;
    return failed == 0 ? store->FinalPath() : std::string();
}

// The names in a folder, hidden ones too.
inline std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code e;
    for (const auto& entry : std::filesystem::directory_iterator(folder, e)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tessaly::backup::test
