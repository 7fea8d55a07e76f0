/*
 * Checks that a drive letter and a file name become one path inside the folder configured for that
 * drive, or a refusal that carries its reason. The tests share one folder table, built once and
 * only read. Refusals are recognised by a fragment of the Italian message, so rewording a message
 * in the tested code can break cases here.
 */
#include "platform/outside/archive_location.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using corvenzia::archiveLocation;
using corvenzia::driveFoldersFrom;
using corvenzia::plainFileNameProblem;

namespace {

// R has a folder, but a relative one, so it is refused with a different message from B, which has
// no folder at all.
const auto kFolders = driveFoldersFrom({{'A', "/srv/copie"}, {'R', "relativa"}});

TEST(ArchiveLocation, DriveAndPlainNameBecomeAPathInTheDrivesFolder) {
    struct Case {
        const char* drive;
        const char* name;
        const char* path;
    } cases[] = {
        {"A", "COPIA.ZIP   ", "/srv/copie/COPIA.ZIP"},
        {"a", "copia_2024-01.zip", "/srv/copie/copia_2024-01.zip"},
        {"A ", "Contabilità+1.zip", "/srv/copie/Contabilità+1.zip"},
    };
    // Letter case and trailing blanks in the drive do not matter, and the name loses its trailing
    // blanks: "A" with "COPIA.ZIP   " gives /srv/copie/COPIA.ZIP.
    for (const Case& c : cases) {
        const auto location = archiveLocation(c.drive, c.name, kFolders);
        ASSERT_TRUE(location.ok()) << c.drive << "|" << c.name << ": " << location.error;
        EXPECT_EQ(*location.path, fs::path(c.path));
    }
}

TEST(ArchiveLocation, BadDriveOrUnconfiguredFolderIsRefusedWithItsReason) {
    struct Case {
        const char* drive;
        const char* expected;  // part of the message
    } cases[] = {
        {"", "non è valida"},       {"AB", "non è valida"}, {"1", "non è valida"},
        {":", "non è valida"},      {" A", "non è valida"}, {"B", "B: non è associata"},
        {"R", "percorso completo"},
    };
    for (const Case& c : cases) {
        const auto location = archiveLocation(c.drive, "COPIA.ZIP", kFolders);
        EXPECT_FALSE(location.ok()) << c.drive;
        EXPECT_NE(location.error.find(c.expected), std::string::npos)
            << c.drive << ": " << location.error;
    }
    EXPECT_FALSE(archiveLocation("A", "COPIA.ZIP", {}).ok());  // no settings at all
}

TEST(ArchiveLocation, FileNamesThatAreNotPlainAreRefused) {
    // The explicit length 3 keeps the zero byte inside the string; the literal alone would end at
    // "x", which is no longer the case meant here.
    const std::string refused[] = {
        "a;rm -rf x", "$(x)",  "`x`",       "a b|c",
        "a&b",        "a>b",   "x<y",       "\"x\"",
        "x'y",        "*.ZIP", "x?",        "../x",
        "..",         "sub/x", "a\\b",      "C:x",
        "/etc/x",     "-x",    "x\ny",      std::string("x\0y", 3),
        "x\x7f",      "x\xc3", "\xc2\x85x", std::string(129, 'a'),
        "",
    };
    for (const std::string& name : refused) {
        EXPECT_FALSE(plainFileNameProblem(name).empty()) << name;
        const auto location = archiveLocation("A", name, kFolders);
        EXPECT_FALSE(location.ok()) << name;
        EXPECT_NE(location.error.find("Il nome dell'archivio"), std::string::npos)
            << location.error;
    }
    // The limit is inclusive: 128 characters pass, the 129 above do not.
    EXPECT_TRUE(plainFileNameProblem(std::string(128, 'a')).empty());
}

}  // namespace
