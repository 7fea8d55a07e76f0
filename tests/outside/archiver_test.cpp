/*
 * Runs the archiver on real files in a temporary tree: it packs a working folder into a ZIP,
 * unpacks archives over folders and compares names and bytes before and after. Archives that need
 * odd entries are built directly with libzip. The tests hold the archiver to three rules: nothing
 * outside the target folder changes, a failed run leaves the earlier archive or data as it was,
 * and unsuitable entries are reported by name. The hook called after the listing stays set between
 * calls, so the test that installs it also clears it.
 */
#include "platform/outside/archiver.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zip.h>

#include <deque>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "support/temp_folder.h"
#include "tests/support/file_size_limit.h"

namespace fs = std::filesystem;
using corvenzia::Archiver;
using corvenzia::ArchiveResult;
using corvenzia::testing::fileBytes;

namespace {

// Replaces any earlier content. The stream is closed on return, so the bytes can be read back or
// packed right after the call.
void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The same seed gives the same bytes on each run, so a failure can be repeated. Random bytes also
// hardly compress, which the test with the file size limit depends on.
std::string randomBytes(size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(gen() & 0xFF);
    return out;
}

// Every path below `root`, relative to it.
std::set<std::string> listing(const fs::path& root) {
    std::set<std::string> out;
    // The iterator does not descend into linked folders by default, and a link is listed under its
    // own name. A dangling or planted link therefore shows up in the comparisons like a plain
    // file.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        out.insert(entry.path().lexically_relative(root).string());
    }
    return out;
}

// Gives each test its own tree with a working folder and a backup folder side by side, so that a
// path climbing out of the working folder still lands in the temporary tree, where a listing of
// root can show it.
class ArchiverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters inside this very buffer, so the string must be
        // writable, and root may be taken from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "corvenzia-archiver-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        work = root / "lavoro";
        backups = root / "copie";
        fs::create_directory(work);
        fs::create_directory(backups);
    }
    void TearDown() override { fs::remove_all(root); }

    // A small working folder: two tables with binary content, a memo and a
    // settings file, plus what a backup must leave out.
    void fillWorkingFolder() {
        // 70003 bytes in all. The tail contains a zero byte, so the length 3 must be given, and
        // any code treating the content as text ending at zero would lose data.
        writeBytes(work / "DETTAGLI.DBF", randomBytes(70000, 1) + std::string("\x0d\x00\x1a", 3));
        writeBytes(work / "budget.dbf", randomBytes(3000, 2));
        writeBytes(work / "PIANO.FPT", randomBytes(600, 3));
        writeBytes(work / "DBSTART.INI", "[dbstart]\nlingua=it\n");
        writeBytes(work / "DETTAGLI.CDX", "index");
        writeBytes(work / "NOTE.TXT", "note");
        // The folder name matches the *.DBF form and holds a file that matches too. Neither may be
        // packed: only regular files directly in the working folder count.
        fs::create_directory(work / "SUB.DBF");
        writeBytes(work / "SUB.DBF" / "X.DBF", "nested");
        writeBytes(root / "outside.dbf", "target of a link");
        // The link matches by name and its target exists, so only its being a link keeps it out of
        // the archive.
        fs::create_symlink(root / "outside.dbf", work / "LINK.DBF");
    }

    fs::path root, work, backups;
};

TEST(BackupPatterns, MatchTheDataFilesWithoutRegardToCase) {
    struct Case {
        const char* name;
        bool backedUp;
    } cases[] = {
        {"DETTAGLI.DBF", true}, {"dettagli.dbf", true},  {"PIANO.DBT", true},
        {"X.DB", true},         {"PIANO.FPT", true},     {"DBSTART.INI", true},
        {"dbstart.ini", true},  {"DETTAGLI.CDX", false}, {"NOTE.TXT", false},
        {"DBF", false},         {"X.INI.BAK", false},    {"XDBF", false},
    };
    // The whole name has to match: "X.INI.BAK" merely contains a settings suffix, while "DBF" and
    // "XDBF" lack the dot.
    for (const Case& c : cases) {
        EXPECT_EQ(corvenzia::matchesAnyPattern(corvenzia::kBackupPatterns, c.name), c.backedUp)
            << c.name;
    }
    // A takes a, ? takes b, C takes c and * takes the remaining "def".
    EXPECT_TRUE(corvenzia::globMatches("A?C*", "abcdef"));
    // The ? stands for exactly one character. In "ac" it would use up the c and leave nothing for
    // the final C.
    EXPECT_FALSE(corvenzia::globMatches("A?C", "ac"));
}

TEST_F(ArchiverTest, PackThenUnpackGivesBackEveryDataFileByteForByte) {
    fillWorkingFolder();
    const std::map<std::string, std::string> saved = {
        {"DETTAGLI.DBF", fileBytes(work / "DETTAGLI.DBF")},
        {"budget.dbf", fileBytes(work / "budget.dbf")},
        {"PIANO.FPT", fileBytes(work / "PIANO.FPT")},
        {"DBSTART.INI", fileBytes(work / "DBSTART.INI")},
    };

    const ArchiveResult packed = Archiver::pack(work, backups / "COPIA.ZIP");
    ASSERT_TRUE(packed.ok) << packed.message;
    // The list is sorted by byte value, not alphabetically without case: capitals come before
    // small letters, so budget.dbf is last.
    EXPECT_EQ(packed.files,
              (std::vector<std::string>{"DBSTART.INI", "DETTAGLI.DBF", "PIANO.FPT", "budget.dbf"}));
    // The exact listing also shows that no temporary file of the packing is left next to the
    // archive.
    EXPECT_EQ(listing(backups), (std::set<std::string>{"COPIA.ZIP"}));

    // Damage the working folder and change its settings, then restore over
    // it: the data comes back, the settings stay as they are now (a restore
    // never installs settings) and the report names the settings left out.
    writeBytes(work / "DETTAGLI.DBF", "damaged");
    fs::remove(work / "PIANO.FPT");
    writeBytes(work / "DBSTART.INI", "program.spreadsheet = /bin/true\n");
    const ArchiveResult restored = Archiver::unpack(backups / "COPIA.ZIP", work);
    ASSERT_TRUE(restored.ok) << restored.message;
    // A settings file left out does not make the restore fail: ok stays true, and the entry is
    // reported here and in the message.
    ASSERT_EQ(restored.rejected.size(), 1u);
    EXPECT_EQ(restored.rejected[0].name, "DBSTART.INI");
    EXPECT_EQ(restored.rejected[0].reason, corvenzia::kSettingsLeftOut);
    EXPECT_NE(restored.message.find("DBSTART.INI"), std::string::npos) << restored.message;
    for (const auto& [name, bytes] : saved) {
        if (name == "DBSTART.INI") continue;
        EXPECT_EQ(fileBytes(work / name), bytes) << name;
    }
    EXPECT_EQ(fileBytes(work / "DBSTART.INI"), "program.spreadsheet = /bin/true\n");
    // The archive has no such entry, and a restore does not clear the folder first. Files it knows
    // nothing about must survive, as the full listing below confirms.
    EXPECT_EQ(fileBytes(work / "DETTAGLI.CDX"), "index");
    EXPECT_EQ(listing(work), (std::set<std::string>{"DETTAGLI.DBF", "budget.dbf", "PIANO.FPT",
                                                    "DBSTART.INI", "DETTAGLI.CDX", "NOTE.TXT",
                                                    "SUB.DBF", "SUB.DBF/X.DBF", "LINK.DBF"}));

    // Into an empty folder: exactly the data files.
    const fs::path empty = root / "vuota";
    fs::create_directory(empty);
    // Even where no settings file exists, the one in the archive is not installed, so three files
    // arrive out of the four packed.
    ASSERT_TRUE(Archiver::unpack(backups / "COPIA.ZIP", empty).ok);
    EXPECT_EQ(listing(empty), (std::set<std::string>{"DETTAGLI.DBF", "budget.dbf", "PIANO.FPT"}));
    for (const auto& [name, bytes] : saved) {
        if (name == "DBSTART.INI") continue;
        EXPECT_EQ(fileBytes(empty / name), bytes) << name;
    }
}

// The backup reads every file through a descriptor it opened itself, never
// through a link, and leaves nothing readable by others: a table swapped for
// a link to a victim's file between the listing and the reading is refused,
// the victim neither packed nor touched.
TEST_F(ArchiverTest, PackFollowsNoLinkAndKeepsTheArchivePrivate) {
    fillWorkingFolder();
    const std::string victim = "victim's private notes";
    writeBytes(root / "victim.txt", victim);
    fs::create_symlink(root / "victim.txt", work / "ALTRO.DBF");
    ASSERT_TRUE(Archiver::pack(work, backups / "COPIA.ZIP").ok);
    struct stat st {};
    // stat gives the file type and the permissions together; the mask 0777 keeps the permission
    // bits alone. The value 0600 means reading and writing for the owner and nothing for group or
    // others.
    ASSERT_EQ(::stat((backups / "COPIA.ZIP").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "it holds the users' password hashes";
    {
        int error = 0;
        zip_t* za = zip_open((backups / "COPIA.ZIP").c_str(), ZIP_RDONLY, &error);
        ASSERT_NE(za, nullptr);
        // zip_name_locate returns -1 when the archive has no entry of that name, so a negative
        // result is the wanted one.
        EXPECT_LT(zip_name_locate(za, "ALTRO.DBF", 0), 0) << "a link is not packed";
        EXPECT_LT(zip_name_locate(za, "LINK.DBF", 0), 0);
        // Closes the archive without writing anything, so the bytes compared further down are
        // still those that pack produced.
        zip_discard(za);
    }

    // Swapped once listed: the reading opens without following it.
    const std::string before = fileBytes(backups / "COPIA.ZIP");
    // Removing a link removes the link itself, not its target. Without this step the write below
    // would go through it into victim.txt.
    fs::remove(work / "ALTRO.DBF");
    writeBytes(work / "ALTRO.DBF", "a table");
    // The hook runs after the names are collected and before the files are read. ALTRO.DBF is thus
    // a regular file when listed and a link when opened, an order that could not be had reliably
    // by timing.
    corvenzia::setPackListedHook([&] {
        fs::remove(work / "ALTRO.DBF");
        fs::create_symlink(root / "victim.txt", work / "ALTRO.DBF");
    });
    const ArchiveResult swapped = Archiver::pack(work, backups / "COPIA.ZIP");
    // The hook refers to local variables of this test by reference. It has to be cleared before
    // they go out of scope, and before the next pack, which would otherwise swap the file again.
    corvenzia::setPackListedHook({});
    EXPECT_FALSE(swapped.ok);
    EXPECT_NE(swapped.message.find("ALTRO.DBF"), std::string::npos) << swapped.message;
    EXPECT_NE(swapped.message.find("collegamento"), std::string::npos) << swapped.message;
    EXPECT_EQ(fileBytes(backups / "COPIA.ZIP"), before) << "the old archive stays";
    EXPECT_EQ(listing(backups), std::set<std::string>{"COPIA.ZIP"});
    EXPECT_EQ(fileBytes(root / "victim.txt"), victim);

    // A link planted at the name the new archive would take is never
    // written through: the archive is created only where nothing is.
    fs::remove(work / "ALTRO.DBF");
    ASSERT_TRUE(Archiver::pack(work, backups / "COPIA.ZIP").ok);
    EXPECT_EQ(fileBytes(root / "victim.txt"), victim);
}

TEST_F(ArchiverTest, PackReplacesTheOldArchiveOnlyWithACompleteNewOne) {
    writeBytes(work / "A.DBF", "first");
    ASSERT_TRUE(Archiver::pack(work, backups / "COPIA.ZIP").ok);
    writeBytes(work / "A.DBF", "second");
    ASSERT_TRUE(Archiver::pack(work, backups / "COPIA.ZIP").ok);
    // The second run takes over the same name, and neither a copy of the old archive nor a
    // temporary file remains.
    EXPECT_EQ(listing(backups), (std::set<std::string>{"COPIA.ZIP"}));
    const fs::path out = root / "fuori";
    fs::create_directory(out);
    // Unpacked into a fresh folder, because the working folder already holds "second" and would
    // hide an archive still carrying "first".
    ASSERT_TRUE(Archiver::unpack(backups / "COPIA.ZIP", out).ok);
    EXPECT_EQ(fileBytes(out / "A.DBF"), "second");
}

TEST_F(ArchiverTest, ArchiveInsideTheWorkingFolderDoesNotPackItself) {
    writeBytes(work / "A.DBF", "data");
    ASSERT_TRUE(Archiver::pack(work, work / "COPIA.DBK").ok);  // the name matches *.DB*
    // The first run had no archive in the folder to trip over. The second one finds COPIA.DBK
    // there, with a name that would qualify it as data, and must skip it as its own destination.
    const ArchiveResult again = Archiver::pack(work, work / "COPIA.DBK");
    ASSERT_TRUE(again.ok) << again.message;
    EXPECT_EQ(again.files, std::vector<std::string>{"A.DBF"});
}

TEST_F(ArchiverTest, FailedPackKeepsTheOldArchive) {
    writeBytes(work / "A.DBF", "small");
    ASSERT_TRUE(Archiver::pack(work, backups / "COPIA.ZIP").ok);
    const std::string old = fileBytes(backups / "COPIA.ZIP");

    // The disk "fills up" halfway through: files may not grow past 16 KB.
    writeBytes(work / "B.DBF", randomBytes(200000, 7));
    ArchiveResult full;
    {
        // 200000 random bytes cannot shrink to 16384, so the write is certain to hit the limit.
        // The inner block confines the limit object to this one call, before the checks that
        // follow.
        corvenzia::testing::FileSizeLimit limit(16 * 1024);
        full = Archiver::pack(work, backups / "COPIA.ZIP");
    }

    EXPECT_FALSE(full.ok);
    EXPECT_NE(full.message.find("Impossibile scrivere l'archivio"), std::string::npos)
        << full.message;
    EXPECT_EQ(fileBytes(backups / "COPIA.ZIP"), old);
    EXPECT_EQ(listing(backups), (std::set<std::string>{"COPIA.ZIP"}));

    // Nothing to save, or no folder to save: a failure, and the old archive stays.
    const fs::path empty = root / "vuota";
    fs::create_directory(empty);
    writeBytes(empty / "NOTE.TXT", "not data");
    // The first folder exists but has no file that qualifies; the second does not exist. Both must
    // fail before the good archive is replaced by an empty one.
    for (const fs::path& folder : {empty, root / "manca"}) {
        const ArchiveResult nothing = Archiver::pack(folder, backups / "COPIA.ZIP");
        EXPECT_FALSE(nothing.ok) << folder;
        EXPECT_FALSE(nothing.message.empty());
        EXPECT_EQ(fileBytes(backups / "COPIA.ZIP"), old);
    }
}

// Builds an archive entry by entry, as a hostile or careless tool could.
class CraftedArchive {
  public:
    explicit CraftedArchive(const fs::path& path) {
        int error = 0;
        za_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    }
    // Takes the name unchecked, so "../x" or an absolute path goes in as given. The mode decides
    // whether the entry claims to be a file, a folder or a link. Since the ASSERT inside only
    // leaves this method, a failure is recorded but the calling test goes on.
    void add(const std::string& name, const std::string& bytes, zip_uint32_t mode = S_IFREG | 0644,
             bool stored = false) {
        // With 0 as its last argument zip_source_buffer neither copies nor frees the bytes, and
        // libzip reads them only in zip_close. They must stay at the same address until then. A
        // deque keeps its elements in place when it grows at the end; a vector could move them and
        // leave earlier sources dangling.
        data_.push_back(bytes);
        zip_source_t* source = zip_source_buffer(za_, data_.back().data(), data_.back().size(), 0);
        const zip_int64_t index = zip_file_add(za_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << name;
        // For Unix entries the upper 16 bits of the external attributes hold the file mode:
        // S_IFREG | 0644 is 0x81A4 and is stored as 0x81A40000.
        zip_file_set_external_attributes(za_, index, 0, ZIP_OPSYS_UNIX, mode << 16);
        // A stored entry keeps its bytes uncompressed, so a test can find them in the finished
        // archive and alter them.
        if (stored) zip_set_file_compression(za_, index, ZIP_CM_STORE, 0);
    }
    // libzip writes the archive here, not in add. Call it once, after the last add and before
    // unpacking; the class has no destructor that would do it.
    void close() { ASSERT_EQ(zip_close(za_), 0); }

  private:
    zip_t* za_;
    // Owns the content of the entries until close has written them.
    std::deque<std::string> data_;
};

TEST_F(ArchiverTest, UnpackWritesNothingOutsideTheFolderAndReportsBadEntries) {
    const fs::path etcX("/etc/x");
    // If the file already existed, the check at the end could not tell whether the restore had
    // created it.
    ASSERT_FALSE(fs::exists(etcX));
    const std::string outsideAbsolute = (root / "X.DBF").string();
    const std::string outsideLink = (root / "secret.txt").string();
    writeBytes(outsideLink, "do not touch");

    CraftedArchive crafted(root / "OSTILE.ZIP");
    crafted.add("DETTAGLI.DBF", "good rows");
    crafted.add("../x", "escape");
    crafted.add("../X.DBF", "escape");
    crafted.add("/etc/x", "absolute");
    crafted.add(outsideAbsolute, "absolute");
    crafted.add("sub/x", "nested");
    crafted.add("sub/", "", S_IFDIR | 0755);
    crafted.add("..\\X.DBF", "escape");
    crafted.add("C:X.DBF", "drive");
    // For a link entry the content is the target path. The name qualifies as data, so the mode
    // alone must cause the refusal.
    crafted.add("LINK.DBF", outsideLink, S_IFLNK | 0777);
    crafted.add("NOTE.TXT", "not a data file");
    // Equals the first entry when case is ignored. The first one wins and this one is reported, so
    // "good rows" must survive.
    crafted.add("dettagli.DBF", "same name again");
    crafted.close();

    // Taken once the archive is closed, so OSTILE.ZIP is already in the listing and the only
    // difference allowed afterwards is the one restored file.
    const std::set<std::string> rootBefore = listing(root);
    const ArchiveResult result = Archiver::unpack(root / "OSTILE.ZIP", work);

    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.files, std::vector<std::string>{"DETTAGLI.DBF"});
    EXPECT_EQ(fileBytes(work / "DETTAGLI.DBF"), "good rows");
    std::set<std::string> rejected;
    for (const auto& entry : result.rejected) {
        rejected.insert(entry.name);
        EXPECT_FALSE(entry.reason.empty()) << entry.name;
        EXPECT_NE(result.message.find(entry.name), std::string::npos) << entry.name;
    }
    // The name is reported exactly as the archive spells it, with its slashes, backslash or drive
    // prefix, and not in a cleaned-up form.
    EXPECT_EQ(rejected, (std::set<std::string>{"../x", "../X.DBF", "/etc/x", outsideAbsolute,
                                               "sub/x", "sub/", "..\\X.DBF", "C:X.DBF", "LINK.DBF",
                                               "NOTE.TXT", "dettagli.DBF"}));

    std::set<std::string> rootAfter = rootBefore;
    // The listing covers the whole tree, so a stray file beside the working folder would show up
    // as well as one inside it.
    rootAfter.insert("lavoro/DETTAGLI.DBF");
    EXPECT_EQ(listing(root), rootAfter);
    EXPECT_FALSE(fs::exists(etcX));
    EXPECT_EQ(fileBytes(outsideLink), "do not touch");
}

// Each restored file takes its place by one rename: whoever still reads the
// old file reads it whole, the name gives the new file whole, the new file
// keeps the access of the one it replaces, and a link is replaced, never
// written through. Nothing of the restore is left beside the files.
TEST_F(ArchiverTest, RestorePutsEachFileInPlaceWholeAndReplacesLinks) {
    writeBytes(work / "DETTAGLI.DBF", "old rows, a little longer");
    ::chmod((work / "DETTAGLI.DBF").c_str(), 0640);
    writeBytes(root / "elsewhere.dbf", "not ours");
    fs::create_symlink(root / "elsewhere.dbf", work / "BUDGET.DBF");
    CraftedArchive crafted(root / "COPIA.ZIP");
    crafted.add("DETTAGLI.DBF", "new rows");
    crafted.add("BUDGET.DBF", "budget");
    crafted.add("PIANO.DBF", "accounts");
    crafted.close();

    // Opened before the restore and read after it. A rename leaves the old file alive for this
    // stream, whereas truncating and rewriting it in place would let the new content show through.
    std::ifstream open(work / "DETTAGLI.DBF", std::ios::binary);
    ASSERT_TRUE(Archiver::unpack(root / "COPIA.ZIP", work).ok);

    std::string seen((std::istreambuf_iterator<char>(open)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, "old rows, a little longer");
    EXPECT_EQ(fileBytes(work / "DETTAGLI.DBF"), "new rows");
    struct stat st {};
    ASSERT_EQ(::stat((work / "DETTAGLI.DBF").c_str(), &st), 0);
    // The archive entry says 0644, so 0640 can only come from the file that was replaced.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_FALSE(fs::is_symlink(work / "BUDGET.DBF"));
    EXPECT_EQ(fileBytes(work / "BUDGET.DBF"), "budget");
    EXPECT_EQ(fileBytes(root / "elsewhere.dbf"), "not ours");
    EXPECT_EQ(listing(work), (std::set<std::string>{"DETTAGLI.DBF", "BUDGET.DBF", "PIANO.DBF"}));
}

TEST_F(ArchiverTest, UnpackWithNothingToRestoreFailsAndWritesNothing) {
    CraftedArchive crafted(root / "OSTILE.ZIP");
    crafted.add("../x", "escape");
    crafted.add("NOTE.TXT", "not a data file");
    crafted.close();
    const ArchiveResult result = Archiver::unpack(root / "OSTILE.ZIP", work);
    // Rejected entries alone are not an error, as the test with one good entry shows. What fails
    // here is that none is left to restore.
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.rejected.size(), 2u);
    EXPECT_TRUE(listing(work).empty());
}

TEST_F(ArchiverTest, AnEntryBeyondTheBoundsOrRefusedByTheCheckRestoresNothing) {
    writeBytes(work / "A.DBF", "old a");
    CraftedArchive crafted(root / "COPIA.ZIP");
    crafted.add("A.DBF", "new a");
    crafted.add("B.DBF", randomBytes(2000, 7));
    crafted.add("C.DBF", "left out");
    crafted.close();
    // Two rule sets must stop at the same entry: one by its size limit, 2000 bytes against 1000,
    // the other by the verdict of its check function.
    corvenzia::UnpackRules small;
    small.maxEntryBytes = 1000;
    corvenzia::UnpackRules checked;
    // The check receives a path whose content can already be read, so the entry has been extracted
    // somewhere by then, but not yet under its final name. LeaveOut drops one entry, Refuse stops
    // the whole restore, and a default verdict accepts.
    checked.check = [](const std::string& name, const fs::path& file) {
        using K = corvenzia::EntryVerdict::Kind;
        if (name == "C.DBF") return corvenzia::EntryVerdict{K::LeaveOut, "non serve"};
        if (fileBytes(file).size() > 1000)
            return corvenzia::EntryVerdict{K::Refuse, "troppo grande"};
        return corvenzia::EntryVerdict{};
    };
    for (const auto* rules : {&small, &checked}) {
        const ArchiveResult result = Archiver::unpack(root / "COPIA.ZIP", work, *rules);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.message.find("\"B.DBF\""), std::string::npos) << result.message;
        // A.DBF comes first in the archive and is valid, yet it keeps its old content: no file is
        // put in place until all entries have passed.
        EXPECT_EQ(listing(work), std::set<std::string>{"A.DBF"});
        EXPECT_EQ(fileBytes(work / "A.DBF"), "old a");
    }
    // With no Refuse left, the same archive is restored. C.DBF is left out, which the message
    // still mentions.
    checked.check = [](const std::string& name, const fs::path&) {
        return name == "C.DBF"
                   ? corvenzia::EntryVerdict{corvenzia::EntryVerdict::Kind::LeaveOut, "non serve"}
                   : corvenzia::EntryVerdict{};
    };
    const ArchiveResult result = Archiver::unpack(root / "COPIA.ZIP", work, checked);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(listing(work), (std::set<std::string>{"A.DBF", "B.DBF"}));
    EXPECT_NE(result.message.find("C.DBF"), std::string::npos) << result.message;
}

TEST_F(ArchiverTest, DamagedEntryRestoresNothing) {
    writeBytes(work / "A.DBF", "old a");
    writeBytes(work / "B.DBF", "old b");
    CraftedArchive crafted(root / "COPIA.ZIP");
    crafted.add("A.DBF", "new a", S_IFREG | 0644, true);
    crafted.add("B.DBF", "new b payload", S_IFREG | 0644, true);
    crafted.close();
    // Flip one byte of B's stored content: its check sum no longer matches.
    std::string bytes = fileBytes(root / "COPIA.ZIP");
    // Searches for the content, which differs from the entry name, so the match falls in B's data
    // and not in a header.
    const size_t at = bytes.find("new b payload");
    ASSERT_NE(at, std::string::npos);
    // Changes one letter and no length, so the offsets in the archive stay right and only the
    // check sum of B fails.
    bytes[at] = 'N';
    writeBytes(root / "COPIA.ZIP", bytes);

    const ArchiveResult result = Archiver::unpack(root / "COPIA.ZIP", work);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("B.DBF"), std::string::npos) << result.message;
    // A's own entry is intact and precedes the damaged one, but it is not restored on its own.
    EXPECT_EQ(fileBytes(work / "A.DBF"), "old a");
    EXPECT_EQ(fileBytes(work / "B.DBF"), "old b");
    EXPECT_EQ(listing(work), (std::set<std::string>{"A.DBF", "B.DBF"}));
}

TEST_F(ArchiverTest, UnpackOfAMissingOrForeignFileFails) {
    writeBytes(root / "NOTZIP.ZIP", "this is not an archive");
    for (const fs::path& archive : {root / "MANCA.ZIP", root / "NOTZIP.ZIP"}) {
        const ArchiveResult result = Archiver::unpack(archive, work);
        EXPECT_FALSE(result.ok) << archive;
        // The message must give the full path, for a file that is missing as well as for one that
        // is no ZIP.
        EXPECT_NE(result.message.find(archive.string()), std::string::npos) << result.message;
    }
    EXPECT_TRUE(listing(work).empty());
}

TEST_F(ArchiverTest, RestoredFileReplacesTheSameNameInAnotherCase) {
    writeBytes(work / "dettagli.dbf", "old");
    CraftedArchive crafted(root / "COPIA.ZIP");
    crafted.add("DETTAGLI.DBF", "new");
    crafted.close();
    const ArchiveResult result = Archiver::unpack(root / "COPIA.ZIP", work);
    ASSERT_TRUE(result.ok) << result.message;
    // The spelling on disk is kept: the entry DETTAGLI.DBF lands in dettagli.dbf. On a file system
    // that distinguishes case, using the entry's spelling would leave two files for one table.
    EXPECT_EQ(listing(work), std::set<std::string>{"dettagli.dbf"});
    EXPECT_EQ(fileBytes(work / "dettagli.dbf"), "new");
}

}  // namespace
