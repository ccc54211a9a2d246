/*
 * These tests check how TBF extracts archive entries onto disk, each working in its own temporary
 * folder with an in-memory frontend. Each test builds archive bytes with the support writers, puts
 * them in the "arc" folder, opens them with Open and then calls ExtractEntry by index. The tests
 * then check the files written, the errors thrown and the lines logged to Memo1. Init runs in
 * SetUp before any Open. ExtractEntry changes the current directory to the archive's folder, so
 * TearDown restores the directory saved when the fixture was built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "archives/TBF.h"
#include "platform/Paths.h"
#include "platform/Frontend.h"
#include "support/ArchiveWriters.h"
#include "support/Guards.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct ExtractTest : ::testing::Test {
    TempDir dir;
    fs::path folder;
    // Captured at construction, before SetUp, so TearDown can undo the directory change that
    // ExtractEntry makes.
    fs::path savedCwd = fs::current_path();
    MemoryFrontend fe;
    // Members are built in declaration order, so fe already exists when bf is given a reference to
    // it.
    TBF bf{fe};
    void SetUp() override
    {
        bf.Init();
        // The archives sit one level below the temporary root, so AllFiles can also see anything
        // written outside "arc".
        folder = dir.path() / "arc";
        fs::create_directories(folder);
    }
    void TearDown() override { fs::current_path(savedCwd); }
    std::string Put(const std::string& name, const Bytes& bytes)
    {
        const auto p = (folder / name).string();
        WriteFileBytes(p, bytes);
        return p;
    }
    void ExtractAll()
    {
        // ExtractEntry's result is ignored here; tests that need it call ExtractEntry themselves.
        for (int i = 0; i < bf.Count; ++i)
            bf.ExtractEntry(i);
    }
    // Every regular file below the temporary folder, relative to it.
    std::vector<std::string> AllFiles()
    {
        std::vector<std::string> out;
        // Walks the whole temporary root, not just the archive folder, so a file that escapes
        // "arc" still shows up.
        for (auto& e : fs::recursive_directory_iterator(dir.path()))
            if (e.is_regular_file())
                out.push_back(fs::relative(e.path(), dir.path()).generic_string());
        // Directory iteration order is unspecified, so the list is sorted before tests compare it.
        std::sort(out.begin(), out.end());
        return out;
    }
};

std::vector<ArchiveFile> SampleFiles()
{
    // The names cover a forward-slash subfolder path and a backslash separator. The data sizes
    // cover one file of 70000 bytes (more than 64 KiB) and one empty file.
    return {{"a.bin", PatternBytes(1000, 1)},
            {"sub/dir/b.txt", PatternBytes(70000, 2)},
            {"sub\\c.dat", PatternBytes(3, 3)},
            {"zero.bin", {}}};
}

void ExpectExtracted(const fs::path& folder, const std::vector<ArchiveFile>& files)
{
    for (const auto& f : files) {
        std::string rel = f.name;
        // Stored names may use backslashes; they are compared as '/'-separated subpaths of the
        // folder.
        std::replace(rel.begin(), rel.end(), '\\', '/');
        SCOPED_TRACE(rel);
        // ASSERT ends this entry's check so that ReadFileBytes is never called on a missing path;
        // SCOPED_TRACE names the entry in any failure.
        ASSERT_TRUE(fs::is_regular_file(folder / rel));
        EXPECT_EQ(ReadFileBytes((folder / rel).string()), f.data);
    }
}

} // namespace

TEST_F(ExtractTest, EachArchiveKindExtractsByteForByte)
{
    const auto files = SampleFiles();
    // The same files go through all three archive kinds: big, data, and a FAT index with a
    // separate data file.
    const auto big = Put("one.bf", MakeBigArchive(files));
    ASSERT_TRUE(bf.Open(big));
    ExtractAll();
    ExpectExtracted(folder, files);
    // Extraction leaves the current directory at the archive's folder.
    EXPECT_EQ(fs::current_path(), folder);

    // The subfolders are removed between kinds, so each kind must create them again.
    fs::remove_all(folder / "sub");
    ASSERT_TRUE(bf.Open(Put("two.bf", MakeDataArchive(files))));
    ExtractAll();
    ExpectExtracted(folder, files);

    fs::remove_all(folder / "sub");
    const auto pair = MakeFatArchive(files);
    // The FAT data file is written beside the index under an upper-case ".BIG" name; only the .fat
    // path is passed to Open.
    Put("three.BIG", pair.big);
    ASSERT_TRUE(bf.Open(Put("three.fat", pair.fat)));
    ExtractAll();
    ExpectExtracted(folder, files);
}

TEST_F(ExtractTest, ReplacesExistingFileAndIgnoresBadIndex)
{
    ASSERT_TRUE(bf.Open(Put("x.bf", MakeBigArchive({{"out.bin", Bytes{1, 2, 3}}}))));
    // The old file (5000 bytes) is longer than the entry's 3 bytes, so an exact match proves the
    // file is replaced, not overwritten in place.
    WriteFileBytes((folder / "out.bin").string(), Bytes(5000, 9));
    bf.ExtractEntry(0);
    EXPECT_EQ(ReadFileBytes((folder / "out.bin").string()), (Bytes{1, 2, 3}));

    // An index outside the table only changes the current directory.
    fs::current_path(dir.path());
    const auto before = AllFiles();
    // Both -1 and 1 fall outside a table of one entry.
    bf.ExtractEntry(-1);
    bf.ExtractEntry(1);
    EXPECT_EQ(AllFiles(), before);
    EXPECT_EQ(fs::current_path(), folder);
}

TEST_F(ExtractTest, ClimbingNamesStayInsideTheFolder)
{
    // The names mix backslash and slash climbs, a leading separator, a drive letter and an
    // absolute Unix path.
    const std::vector<ArchiveFile> files{{"..\\..\\evil.txt", Bytes{1}},
                                         {"\\rooted.txt", Bytes{2}},
                                         {"C:\\drive.txt", Bytes{3}},
                                         {"ok/../../up.txt", Bytes{4}},
                                         {"/etc/abs.txt", Bytes{5}}};
    ASSERT_TRUE(bf.Open(Put("climb.bf", MakeBigArchive(files))));
    ExtractAll();
    for (const auto& f : AllFiles())
        EXPECT_EQ(f.rfind("arc/", 0), 0u) << f;
    // Five entries plus the archive: no entry lands outside the folder, and no two entries merge
    // into one file.
    EXPECT_EQ(AllFiles().size(), files.size() + 1); // the archive itself and one file per entry
    EXPECT_TRUE(fs::exists(folder / "rooted.txt"));
    EXPECT_TRUE(fs::exists(folder / "etc" / "abs.txt"));
}

TEST_F(ExtractTest, PathsUpToTheSystemsLimitAreWrittenAndLongerOnesAreErrors)
{
    // The longest path the system takes (PATH_MAX - 1 bytes) through folders of 200 bytes, then 4 MiB of folders.
    std::string deep;
    // The final -1 leaves room for the '/' that joins folder and deep, so the whole path is
    // PATH_MAX - 1 bytes long.
    const size_t length = PATH_MAX - 1 - folder.string().size() - 1;
    // Adds 201-byte folder parts while more than 201 bytes remain. With a length of 3000, this
    // stops after 14 parts (2814 bytes) and leaves 186 bytes for the file name, always between 1
    // and 201 bytes.
    while (deep.size() + 201 < length)
        deep += std::string(200, 'd') + "\\";
    deep += std::string(length - deep.size(), 'f');
    std::string hostile;
    // 2^21 repetitions of "e\" give 4 MiB of one-letter folders.
    for (int i = 0; i < (1 << 21); ++i)
        hostile += "e\\";
    const FatPair fat = MakeFatArchive({{deep, Bytes{1}}, {hostile + "x.bin", Bytes{2}}});
    Put("deep.BIG", fat.big);
    ASSERT_TRUE(bf.Open(Put("deep.fat", fat.fat)));
    bf.ExtractEntry(0);
    std::string written = (folder / deep).string();
    std::replace(written.begin(), written.end(), '\\', '/');
    EXPECT_EQ(written.size(), size_t(PATH_MAX - 1));
    EXPECT_EQ(ReadFileBytes(written), Bytes{1});
    const std::string error = ErrorOf([&] { bf.ExtractEntry(1); });
    // The error names the full target path, starting at the folder and continuing through the "e"
    // folders.
    EXPECT_EQ(error.rfind("Cannot create file \"" + folder.string() + "/e/e/", 0), 0u);
    EXPECT_EQ(error.substr(error.size() - 21), "\". File name too long");
    // No folder from the failing entry is left behind.
    EXPECT_FALSE(fs::exists(folder / "e"));
}

TEST_F(ExtractTest, ExistingLinkIsReplacedNotWrittenThrough)
{
    const auto outside = dir.path() / "outside.bin";
    WriteFileBytes(outside.string(), Bytes{7, 7, 7});
    // The link in the output folder points to a file outside it.
    fs::create_symlink(outside, folder / "link.bin");
    ASSERT_TRUE(bf.Open(Put("l.bf", MakeBigArchive({{"link.bin", Bytes{1, 2}}}))));
    bf.ExtractEntry(0);
    EXPECT_EQ(ReadFileBytes(outside.string()), (Bytes{7, 7, 7}));
    EXPECT_FALSE(fs::is_symlink(folder / "link.bin"));
    EXPECT_EQ(ReadFileBytes((folder / "link.bin").string()), (Bytes{1, 2}));
}

TEST_F(ExtractTest, CopyPastTheEndFailsWithoutPartialFile)
{
    auto bytes = MakeBigArchive({{"good.bin", PatternBytes(10, 1)}, {"cut.bin", PatternBytes(5000, 2)}});
    // Dropping 100 bytes cuts into cut.bin, the last entry, while good.bin stays whole.
    bytes.resize(bytes.size() - 100);
    const auto path = Put("cut.bf", bytes);
    ASSERT_TRUE(bf.Open(path));
    bf.ExtractEntry(0);
    // The expected offset is the stored offset plus 4, and the message also gives the real file
    // size.
    const std::string error = "Stream read error: " + path + ": entry \"cut.bin\" needs 5000 bytes at offset " +
                              std::to_string(bf.Entries[1].Offset + 4) + ", the file holds " +
                              std::to_string(bytes.size()) + " bytes.";
    EXPECT_EQ(ErrorOf([&] { bf.ExtractEntry(1); }), error);
    EXPECT_TRUE(fs::exists(folder / "good.bin"));
    EXPECT_FALSE(fs::exists(folder / "cut.bin"));
    // Checked before the output is created: a file of that name from before stays as it was.
    WriteFileBytes((folder / "cut.bin").string(), Bytes{4, 5, 6});
    EXPECT_THROW(bf.ExtractEntry(1), EStreamError);
    EXPECT_EQ(ReadFileBytes((folder / "cut.bin").string()), (Bytes{4, 5, 6}));
}

TEST_F(ExtractTest, BadOffsetsAndSizesAreErrors)
{
    auto bytes = MakeDataArchive({{"neg.bin", Bytes(4, 1)}});
    // Stored size -5 and an offset past the end of the file.
    ByteWriter w;
    w.I32(-5);
    // The 4 bytes at position 12 are overwritten with -5, the stored size.
    std::copy(w.b.begin(), w.b.end(), bytes.begin() + 4 + 8);
    ASSERT_TRUE(bf.Open(Put("neg.bf", bytes)));
    EXPECT_THROW(bf.ExtractEntry(0), EStreamError);
    EXPECT_FALSE(fs::exists(folder / "neg.bin"));

    auto far = MakeDataArchive({{"far.bin", Bytes(4, 1)}});
    ByteWriter o;
    o.I32(1 << 30);
    // The 4 bytes at position 8 get 1 << 30 (1 GiB), far past the end of the file.
    std::copy(o.b.begin(), o.b.end(), far.begin() + 4 + 4);
    ASSERT_TRUE(bf.Open(Put("far.bf", far)));
    EXPECT_THROW(bf.ExtractEntry(0), EStreamError);
    EXPECT_FALSE(fs::exists(folder / "far.bin"));
}

TEST_F(ExtractTest, NoStreamAfterFailedOpen)
{
    ASSERT_TRUE(bf.Open(Put("x.bf", MakeBigArchive({{"a.bin", Bytes{1}}}))));
    EXPECT_FALSE(bf.Open(Put("bad.bin", {0xFF, 0xFF, 0xFF, 0xFF})));
    // The failed Open keeps the entry table from the earlier archive.
    ASSERT_EQ(bf.Count, 1);
    EXPECT_THROW(bf.ExtractEntry(0), EStreamError); // the old directory stays, its stream does not
    EXPECT_FALSE(fs::exists(folder / "a.bin"));
}

TEST_F(ExtractTest, BankSoundsGoToTheChosenWriter)
{
    BankLayout s;
    s.version = 1;
    BankRecord r;
    r.storage = 0;
    r.name = "sfx/boom.wav";
    r.offset = 4; // inside the data area
    r.size = 8;
    r.sampleRate = 22050;
    r.bytesPerSec = 44100;
    r.bits = 16;
    r.channels = 1;
    // An empty sound whose offset lies far past the end of the bank reads nothing and cannot fail.
    BankRecord empty = r;
    empty.name = "empty.wav";
    empty.offset = 1 << 30;
    empty.size = 0;
    s.records = {empty, r};
    s.marker = 0;
    // The four 0xEE bytes lie before offset 4, so their absence from the output shows the offset
    // is applied. The rest are four 16-bit little-endian samples.
    s.data = {0xEE, 0xEE, 0xEE, 0xEE, 1, 0, 2, 0, 3, 0, 4, 0};
    ASSERT_TRUE(bf.Open(Put("fx.sb0", MakeSoundBank(s))));

    // Value 0 selects the WAV writer and 1 the Ogg writer, as the file extensions checked below
    // show.
    fe.options[OptionId::ConvertFormat] = 0;
    EXPECT_TRUE(bf.ExtractEntry(0));
    EXPECT_TRUE(bf.ExtractEntry(1));
    // The empty sound still gets a 44-byte header and no data.
    EXPECT_EQ(fs::file_size(folder / "empty.wav"), 44u);
    const auto wav = ReadFileBytes((folder / "sfx" / "boom.wav").string());
    ASSERT_EQ(wav.size(), 44u + 8u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The samples follow the header unchanged.
    EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), (Bytes{1, 0, 2, 0, 3, 0, 4, 0}));

    fe.options[OptionId::ConvertFormat] = 1;
    EXPECT_TRUE(bf.ExtractEntry(0));
    EXPECT_TRUE(bf.ExtractEntry(1));
    EXPECT_TRUE(fs::exists(folder / "empty.ogg"));
    EXPECT_TRUE(fs::exists(folder / "sfx" / "boom.ogg"));

    // No format chosen: nothing written, the entry still counts.
    fs::remove_all(folder / "sfx");
    fe.options[OptionId::ConvertFormat] = -1;
    EXPECT_TRUE(bf.ExtractEntry(1));
    EXPECT_FALSE(fs::exists(folder / "sfx" / "boom.wav"));
    EXPECT_TRUE(fe.Lines(MemoId::Memo1).empty());

    // A streamed sound's name is built from the bank's: with a bank name of 255 bytes it is too long for the
    // file system, and both writers shorten it, logged by the entry's number.
    BankRecord streamed;
    streamed.storage = 3;
    streamed.streamFile = "s.bin";
    streamed.size = 28 + 38;
    streamed.sampleRate = 22050;
    s.records = {streamed};
    Put("s.bin", Bytes(100, 0));
    // 251 bytes plus ".sb0" make a 255-byte bank name.
    const std::string base(251, 'b');
    ASSERT_TRUE(bf.Open(Put(base + ".sb0", MakeSoundBank(s))));
    ASSERT_GT(bf.Entries[0].Name.size(), 255u);
    for (int format : {0, 1}) {
        fe.options[OptionId::ConvertFormat] = format;
        EXPECT_TRUE(bf.ExtractEntry(0));
        // The expected name is rebuilt with the same steps: swap the extension, decode from
        // Windows-1252 to UTF-8, then fit to 255 bytes.
        const std::string used = FitName(Win1252ToUtf8(ChangeFileExt(bf.Entries[0].Name, format == 0 ? ".wav" : ".ogg")), 255);
        EXPECT_EQ(used.substr(used.size() - 4), format == 0 ? ".wav" : ".ogg");
        EXPECT_TRUE(fs::is_regular_file(folder / used));
        EXPECT_EQ(fe.Lines(MemoId::Memo1).back(), "entry 0: name too long for the file system, shortened to " + used);
    }
}

TEST_F(ExtractTest, EntriesWithoutNameAreNotWrittenAndLoggedByNumber)
{
    // Both "" and a lone separator leave no usable name.
    ASSERT_TRUE(bf.Open(Put("n.bf", MakeBigArchive({{"", Bytes{1}}, {"named.bin", Bytes{2}}, {"\\", Bytes{3}}}))));
    int written = 0;
    for (int i = 0; i < bf.Count; ++i)
        written += bf.ExtractEntry(i) ? 1 : 0;
    EXPECT_EQ(written, 1);
    // Only the archive and the named entry exist on disk.
    EXPECT_EQ(AllFiles(), (std::vector<std::string>{"arc/n.bf", "arc/named.bin"}));
    EXPECT_EQ(fe.Lines(MemoId::Memo1),
              (std::vector<std::string>{"entry 0: no name, not extracted.", "entry 2: no name, not extracted."}));

    // a sound of unknown storage has no name either
    BankLayout s;
    BankRecord odd;
    odd.storage = 7;
    s.records = {odd};
    ASSERT_TRUE(bf.Open(Put("odd.sb0", MakeSoundBank(s))));
    // An unknown storage kind returns false and is logged rather than thrown.
    EXPECT_FALSE(bf.ExtractEntry(0));
    EXPECT_EQ(fe.Lines(MemoId::Memo1).back(), "entry 0: unknown storage kind 0, not extracted.");
}

TEST_F(ExtractTest, NoOutputReplacesAFileOfTheArchive)
{
    // an entry named like the archive, one named like a link to it, and a FAT entry named like its companion
    ASSERT_TRUE(bf.Open(Put("game.bf", MakeBigArchive({{"game.bf", Bytes{1}}, {"alias.bf", Bytes{2}}, {"ok", Bytes{3}}}))));
    // alias.bf is a link to the archive itself, so writing entry 1 would go through it to the
    // archive.
    fs::create_symlink(folder / "game.bf", folder / "alias.bf");
    const auto archive = ReadFileBytes((folder / "game.bf").string());
    EXPECT_FALSE(bf.ExtractEntry(0));
    EXPECT_FALSE(bf.ExtractEntry(1));
    EXPECT_TRUE(bf.ExtractEntry(2));
    EXPECT_EQ(ReadFileBytes((folder / "game.bf").string()), archive);

    // The entries are named after both files of the FAT pair, the data file and the index.
    const auto pair = MakeFatArchive({{"snd.BIG", Bytes{4}}, {"snd.fat", Bytes{5}}});
    Put("snd.BIG", pair.big);
    ASSERT_TRUE(bf.Open(Put("snd.fat", pair.fat)));
    EXPECT_FALSE(bf.ExtractEntry(0));
    EXPECT_FALSE(bf.ExtractEntry(1));
    EXPECT_EQ(ReadFileBytes((folder / "snd.BIG").string()), pair.big);
    EXPECT_EQ(ReadFileBytes((folder / "snd.fat").string()), pair.fat);

    // a bank sound named like the stream file another sound is read from
    BankLayout s;
    BankRecord pcm;
    pcm.name = "music.xwb";
    pcm.size = 2;
    BankRecord streamed;
    streamed.storage = 3;
    // The stream file name differs from the PCM sound's name only in case and still counts as the
    // same file.
    streamed.streamFile = "MUSIC.xwb";
    s.records = {pcm, streamed};
    s.data = {0, 0};
    Put("music.xwb", Bytes(200, 9));
    ASSERT_TRUE(bf.Open(Put("b.sb0", MakeSoundBank(s))));
    EXPECT_FALSE(bf.ExtractEntry(0));
    EXPECT_EQ(ReadFileBytes((folder / "music.xwb").string()), Bytes(200, 9));

    const auto& log = fe.Lines(MemoId::Memo1);
    // Only the lines for the archive, the FAT data file and the bank sound are pinned here, at
    // indices 0, 2 and 4.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], "game.bf: the output would replace its own source file, not extracted.");
    EXPECT_EQ(log[2], "snd.BIG: the output would replace its own source file, not extracted.");
    EXPECT_EQ(log[4], "music.xwb: the output would replace its own source file, not extracted.");
}
