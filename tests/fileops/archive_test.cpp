/*
 * Checks the archive operations of vemo::fileops: confining entry names, the entry count and size
 * limits, finding an archive inside a path, naming extraction folders, recognising and clearing
 * leftover temporary folders, listing one folder of an archive, and extracting ZIP, TAR and TAR.GZ
 * files. Test archives are written by a Python snippet run in a child process. Thousands of TAR
 * headers are written byte by byte here, and archives whose headers lie are built by hand in
 * Python. Each test works in its own TestDir and checks the returned value or error text. Most
 * also check what is left on disk, since a refused or cancelled extraction is expected to leave
 * nothing but the archive and any parent folder made for it.
 */
#include "fileops/archive.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_helpers.hpp"
#include "fileops/transfer.hpp"
#include "support/test_dir.hpp"

namespace vemo::fileops {
namespace {
namespace fs = std::filesystem;
using namespace test;

// Archives are made by Python's zipfile and tarfile, which write what other tools write, and by
// hand where an archive has to lie.
constexpr std::string_view python_helpers = R"(
import io, os, struct, tarfile, warnings, zipfile, zlib
warnings.simplefilter('ignore')  # zipfile warns of the duplicate names asked for
def raw(b): return b.decode('utf-8', 'surrogateescape')
class RawInfo(zipfile.ZipInfo):
    # zipfile writes only names it can encode; archives from elsewhere hold any bytes.
    def _encodeFilenameFlags(self):
        try: return self.filename.encode('ascii'), self.flag_bits
        except UnicodeEncodeError: pass
        try: return self.filename.encode('utf-8'), self.flag_bits | 0x800
        except UnicodeEncodeError: return self.filename.encode('utf-8', 'surrogateescape'), self.flag_bits
def zip_of(path, *entries):
    with zipfile.ZipFile(path, 'w') as z:
        for name, data, *mode in entries:
            info = RawInfo(name, (2001, 9, 9, 1, 46, 40))
            info.compress_type = zipfile.ZIP_DEFLATED
            if mode: info.external_attr = mode[0] << 16; info.create_system = 3
            z.writestr(info, data)
def lying_zip(path, *entries):
    # (name, data, declared uncompressed size, method 0 stored / 8 deflated[, spoiled]); the
    # checksums fit the data, so that only the size lies.
    out = bytearray(); cd = bytearray()
    for name, data, declared, method, *spoiled in entries:
        packed = data if method == 0 else zlib.compress(data)[2:-4]
        if spoiled:  # the stream breaks down in its last quarter
            packed = packed[:len(packed) * 3 // 4] + b'\xff' * (len(packed) - len(packed) * 3 // 4)
        extra = struct.pack('<HHQQ', 1, 16, declared, len(packed)) if declared >= 0xffffffff else b''
        size = 0xffffffff if extra else declared
        csize = 0xffffffff if extra else len(packed)
        crc = zlib.crc32(data); offset = len(out)
        out += struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, method, 0, 0x21, crc, csize, size,
                           len(name), len(extra)) + name + extra + packed
        cd += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 0x031e, 45, 0, method, 0, 0x21, crc, csize, size,
                          len(name), len(extra), 0, 0, 0, 0o100644 << 16, offset) + name + extra
    start = len(out)
    out += cd + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(entries), len(entries), len(cd), start, 0)
    open(path, 'wb').write(out)
def T(name, data=b'', type=tarfile.REGTYPE, link='', mode=0o644, size=None):
    return dict(name=name, data=data, type=type, link=link, mode=mode, size=size)
def tar_of(path, *entries, mode='w'):
    with tarfile.open(path, mode, format=tarfile.GNU_FORMAT, encoding='utf-8', errors='surrogateescape') as t:
        for e in entries:
            info = tarfile.TarInfo(e['name'])
            info.type = e['type']; info.linkname = e['link']; info.mode = e['mode']; info.mtime = 1000000000
            info.size = len(e['data']) if info.type == tarfile.REGTYPE else 0
            if e['size'] is not None: info.size = e['size']  # a header without its data
            t.addfile(info, io.BytesIO(e['data']) if e['data'] else None)
def cut(path, keep):
    data = open(path, 'rb').read(); open(path, 'wb').write(data[:keep(len(data))])
)";

// Runs `program` with `arguments` in `folder`; true when it exits with 0.
bool run_in(const fs::path& folder, const char* program, const std::vector<std::string>& arguments) {
  // execv takes non-const char pointers, so the program and argument strings are cast. The
  // arguments live until the child has exec'd, and the list ends with the null pointer that execv
  // requires.
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    // If chdir or execv fails, the child reaches _exit(127), a non-zero status, so run_in reports
    // false. _exit also skips the atexit handlers and stream flushing of the copied test process.
    if (::chdir(folder.c_str()) == 0) ::execv(program, argv.data());
    ::_exit(127);
  }
  int status = 0;
  // A failed fork returns -1 and gives false before any waitpid. A child ended by a signal fails
  // WIFEXITED.
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void python(const fs::path& folder, std::string_view code) {
  // The helper definitions are put in front of each snippet, so it can call zip_of, lying_zip,
  // tar_of, T and cut. The snippet is printed when Python does not exit with 0.
  ASSERT_TRUE(run_in(folder, "/usr/bin/python3", {"-c", std::string(python_helpers) + std::string(code)})) << code;
}

mode_t current_umask() {
  // The umask can only be read by setting it, so it is set to 0 and at once restored to the old
  // value.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Every path under `root`, folders with a trailing "/", sorted.
std::set<std::string> tree_of(const fs::path& root) {
  std::set<std::string> paths;
  // Paths are made relative to root, so trees of different destinations compare equal. The set
  // keeps them in byte order.
  for (const auto& entry : fs::recursive_directory_iterator(root))
    paths.insert(fs::relative(entry.path(), root).native() + (entry.is_directory() ? "/" : ""));
  return paths;
}

std::set<std::string> names_of(const fs::path& folder) {
  // names_in gives a vector, and a set lets the tests compare the names without regard to their
  // order.
  const auto names = names_in(folder);
  return {names.begin(), names.end()};
}

// A ustar header for `name` declaring `size` bytes, written by hand where thousands are wanted.
std::string tar_header(std::string_view name, std::uint64_t size, char type) {
  std::string header(512, '\0');
  // Names longer than 100 bytes are cut to fit the name field, and the rest of the 512-byte block
  // stays zero.
  name.copy(header.data(), std::min<std::size_t>(name.size(), 100));
  // Folders (type '5') get 0755 and files 0644, with uid, gid and mtime zero. Each numeric field
  // is octal text ending in a NUL.
  std::snprintf(header.data() + 100, 8, "%07o", type == '5' ? 0755u : 0644u);
  std::snprintf(header.data() + 108, 8, "%07o", 0u);
  std::snprintf(header.data() + 116, 8, "%07o", 0u);
  // Eleven octal digits hold sizes up to 8^11 - 1 bytes, which is plenty for the few bytes written
  // here.
  std::snprintf(header.data() + 124, 12, "%011llo", static_cast<unsigned long long>(size));
  std::snprintf(header.data() + 136, 12, "%011o", 0u);
  // The checksum is summed with its own eight bytes counted as spaces, as the ustar format
  // defines.
  std::memset(header.data() + 148, ' ', 8);
  header[156] = type;
  std::memcpy(header.data() + 257, "ustar\0" "00", 8);
  unsigned sum = 0;
  for (const char c : header) sum += static_cast<unsigned char>(c);
  // Six digits and a NUL fill seven of the eight bytes and leave the last space in place. For
  // example, a sum of 4000 is written as 007640.
  std::snprintf(header.data() + 148, 8, "%06o", sum);
  return header;
}

// A TAR of `count` entries: all but the last the folder "d/", the last the file "d/last.txt".
void write_many_entries(const fs::path& path, int count) {
  std::ofstream out(path, std::ios::binary);
  const std::string folder = tar_header("d/", 0, '5');
  // The same folder header is repeated count - 1 times. This keeps the file small while each copy
  // still counts as one entry.
  for (int i = 0; i < count - 1; ++i) out << folder;
  // The four data bytes are padded to a full 512-byte block, and two zero blocks end the archive,
  // so exactly `count` headers are read.
  out << tar_header("d/last.txt", 4, '0') << std::string("last") + std::string(508, '\0') << std::string(1024, '\0');
}

TEST(ConfineEntryPath, KeepsOrdinaryNamesAndRefusesEveryWayOut) {
  struct Case {
    std::string stored;
    std::string confined;  // empty: refused with `error`
    std::string error;
  };
  const std::string escapes = "archive entry escapes its destination";
  const std::vector<Case> cases = {
      {"a/b.txt", "a/b.txt", ""},
      {"./a/./b", "a/b", ""},
      {"dir/", "dir", ""},
      {"a//b", "a/b", ""},
      {"win\\dir\\file.txt", "win/dir/file.txt", ""},
      {"C:", "C:", ""},
      {"\xff\xfe/\xe9t\xe9.txt", "\xff\xfe/\xe9t\xe9.txt", ""},  // not UTF-8: kept as bytes
      {"..foo/bar..", "..foo/bar..", ""},
      {"../evil.txt", "", escapes},
      {"/etc/x", "", escapes},
      {"a/../../x", "", escapes},
      {"a/..", "", escapes},  // even when it would stay inside: a name is confined, not resolved
      {"..\\x", "", escapes},
      {"\\windows\\x", "", escapes},
      {"/", "", escapes},
      {"", "", "empty archive entry"},
      {"././/", "", "empty archive entry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const auto confined = confine_entry_path(c.stored);
    // An empty `confined` selects the error branch. This is how the two empty-entry cases are
    // checked against their own message rather than `escapes`.
    if (c.confined.empty()) EXPECT_EQ(confined.error(), c.error);
    else EXPECT_EQ(confined.value().native(), c.confined);
  }
}

TEST(EntryLimits, CountAndSizeLimitsHoldExactly) {
  EntryLimits counted;
  // Exactly max_archive_entries admissions of zero bytes pass. The next one, adding no size at
  // all, is refused for its count alone.
  for (std::uint64_t i = 0; i < max_archive_entries; ++i) ASSERT_TRUE(counted.admit(0).has_value()) << i;
  EXPECT_EQ(counted.admit(0).error(), "archive has too many entries");

  EntryLimits sized;
  // max_expanded_bytes - 1 plus 1 reaches the limit exactly and passes. One more byte goes past
  // it.
  EXPECT_TRUE(sized.admit(max_expanded_bytes - 1).has_value());
  EXPECT_TRUE(sized.admit(1).has_value());  // exactly 16 GiB
  EXPECT_EQ(sized.admit(1).error(), "archive expands beyond the safety limit");

  // libarchive refuses negative sizes before they get here; a size that wraps the sum must not
  // pass as a small one all the same.
  EntryLimits wrapping;
  EXPECT_TRUE(wrapping.admit(10).has_value());
  // 10 + (2^64 - 1 - 5) would wrap to 4 in 64 bits. The call must report the overflow instead of
  // admitting the small wrapped total.
  EXPECT_EQ(wrapping.admit(std::numeric_limits<std::uint64_t>::max() - 5).error(), "archive size overflow");
}

TEST(ArchiveOf, FindsTheArchiveFileAmongThePathsComponents) {
  // photos.ZIP holds plain text, so it is recognised by its upper-case extension on a regular
  // file, not by its content. x.zip is a folder.
  TestDir dir{testing::folder("d"), testing::file("d/photos.ZIP", "not read"), testing::folder("d/x.zip"),
              testing::file("d/notes.txt"), testing::file("d/b.tar.gz")};
  struct Case {
    fs::path path;
    std::optional<ArchiveLocation> found;
  };
  // The outermost archive component wins: b.tar.gz is found and c.zip stays part of the inner
  // path. A trailing slash leaves the inner path empty.
  const std::vector<Case> cases = {
      {dir / "d/photos.ZIP/2020/june", ArchiveLocation{dir / "d/photos.ZIP", "2020/june"}},
      {dir / "d/photos.ZIP", ArchiveLocation{dir / "d/photos.ZIP", ""}},
      {dir / "d/photos.ZIP/", ArchiveLocation{dir / "d/photos.ZIP", ""}},
      {dir / "d/b.tar.gz/c.zip/x", ArchiveLocation{dir / "d/b.tar.gz", "c.zip/x"}},
      {dir / "d/notes.txt", std::nullopt},
      {dir / "d", std::nullopt},
      {dir / "d/x.zip/inner", std::nullopt},  // a folder named like an archive
      {dir / "d/missing.zip/inner", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.native());
    EXPECT_EQ(archive_of(c.path), c.found);
  }
}

TEST(ExtractionDestination, NamesTheFolderAfterTheArchiveAndNumbersTakenNames) {
  TestDir dir{testing::file("photos.zip"), testing::file("Photos.ZIP"), testing::file("backup.tgz"),
              testing::file("a.tar.gz.gz"), testing::file(".tar.gz"), testing::file("\xff.zip")};
  // The second argument is not used for an absolute archive path. The last call shows that it
  // serves as the base for a relative one.
  EXPECT_EQ(extraction_destination(dir / "photos.zip", "/elsewhere").value(), dir / "photos");
  fs::create_directory(dir / "photos");
  EXPECT_EQ(extraction_destination(dir / "photos.zip", "/elsewhere").value(), dir / "photos 2");
  fs::create_directory(dir / "photos 2");
  EXPECT_EQ(extraction_destination(dir / "photos.zip", "/elsewhere").value(), dir / "photos 3");
  // Only the exact lower-case extensions go; the archive itself then holds the name.
  EXPECT_EQ(extraction_destination(dir / "Photos.ZIP", "/elsewhere").value(), dir / "Photos.ZIP 2");
  EXPECT_EQ(extraction_destination(dir / "backup.tgz", "/elsewhere").value(), dir / "backup.tgz 2");
  // The name is stripped down to "a".
  EXPECT_EQ(extraction_destination(dir / "a.tar.gz.gz", "/elsewhere").value(), dir / "a");
  // When nothing is left of the name, as with .tar.gz, or when the name is not UTF-8, the folder
  // falls back to "Archive".
  EXPECT_EQ(extraction_destination(dir / ".tar.gz", "/elsewhere").value(), dir / "Archive");
  EXPECT_EQ(extraction_destination(dir / "\xff.zip", "/elsewhere").value(), dir / "Archive");
  // "photos" and "photos 2" were made above, so the archive named relative to dir gets number 3.
  EXPECT_EQ(extraction_destination("photos.zip", dir.path()).value(), dir / "photos 3");
}

TEST(ArchiveLeftoverName, TellsTheTemporaryNamesOfExtractionAndCompression) {
  // Extraction folders end in -PID-N with decimal digits, and compression parts end in -PID-HEX,
  // where letters are allowed. The name before the marker must not be empty, and a name that
  // itself contains a marker still counts. Another temporary naming scheme does not.
  const std::vector<std::pair<std::string, bool>> cases = {
      {".photos.extracting-1234-0", true},
      {".a b.extracting-1-999", true},
      {".x.extracting-12-3.extracting-4-5", true},
      {".Report.zip.zip-part-4321-9f0a", true},
      {".a.zip-part-1-ABCdef", true},
      {"photos.extracting-1234-0", false},  // not hidden
      {".extracting-1234-0", false},        // no name before the marker
      {".photos.extracting-1234-", false},
      {".photos.extracting--0", false},
      {".photos.extracting-12a-0", false},
      {".photos.extracting-1234-0x", false},
      {".a.zip-part-4321-", false},
      {".a.zip-part-4321-xyz", false},
      {".a.zip-part-abc-12", false},
      {".vemo-transfer-0b0c", false},
  };
  for (const auto& [name, leftover] : cases) EXPECT_EQ(is_archive_leftover_name(name), leftover) << name;
}

TEST(ListArchiveFolder, ShowsTheChildrenOfOneFolderOfTheArchive) {
  TestDir dir;
  // t.zip repeats sub/a.txt, writes one name with a backslash and a leading ./, and holds a
  // symbolic link (mode 0o120777). t.tar adds a link, a pipe and a hard link, and has no entry for
  // sub itself.
  python(dir.path(), R"(
zip_of('t.zip', ('top.txt', b'12345'), ('sub/', b''), ('sub/a.txt', b'aa'), ('sub/deeper/b.txt', b'b'),
       ('sub/a.txt', b'again'), ('./sub\\win.txt', b'w'), ('link', '/etc/passwd', 0o120777), ('sub/pic.png', b'p'))
tar_of('t.tar', T('top.txt', b'12345'), T('sub/a.txt', b'aa'), T('sub/deeper/b.txt', b'b'),
       T('sub/link', type=tarfile.SYMTYPE, link='/etc/passwd'), T('sub/fifo', type=tarfile.FIFOTYPE),
       T('sub/hard', type=tarfile.LNKTYPE, link='sub/a.txt'))
tar_of('dot.tar', T('./', type=tarfile.DIRTYPE), T('./a.txt', b'a'))
)");
  // The "./" entry names the archive's top and is not listed as a child, which leaves a.txt alone.
  const auto dotted = list_archive_folder(dir / "dot.tar", "");
  ASSERT_TRUE(dotted.has_value()) << dotted.error();
  ASSERT_EQ(dotted->size(), 1u);
  EXPECT_EQ(dotted->front().name, "a.txt");

  for (const char* name : {"t.zip", "t.tar"}) {
    SCOPED_TRACE(name);
    const fs::path archive = dir / name;
    const auto top = list_archive_folder(archive, "");
    ASSERT_TRUE(top.has_value()) << top.error();
    // The link is left out. sub shows once, after top.txt, even in t.tar, where it exists only as
    // the folder of its files.
    ASSERT_EQ(top->size(), 2u);
    EXPECT_EQ((*top)[0].name, "top.txt");
    EXPECT_EQ((*top)[0].path, archive / "top.txt");
    EXPECT_FALSE((*top)[0].is_dir);
    EXPECT_EQ((*top)[0].size, 5u);
    // The mime type and modification time come from the archive entry, and a folder's size is 0.
    EXPECT_EQ((*top)[0].mime, "text/plain");
    EXPECT_TRUE((*top)[0].modified.has_value());
    EXPECT_EQ((*top)[1].name, "sub");
    EXPECT_TRUE((*top)[1].is_dir);
    EXPECT_EQ((*top)[1].size, 0u);

    // The folder is given with a leading ./ and a trailing slash, which are normalised as entry
    // names are.
    const auto sub = list_archive_folder(archive, "./sub/");
    ASSERT_TRUE(sub.has_value()) << sub.error();
    std::vector<std::pair<std::string, bool>> names;
    for (const auto& entry : *sub) names.emplace_back(entry.path.native(), entry.is_dir);
    // The duplicate sub/a.txt is listed once. deeper is listed as a folder although only
    // sub/deeper/b.txt is stored. The TAR's link, pipe and hard link are missing.
    std::vector<std::pair<std::string, bool>> expected = {{(archive / "sub/a.txt").native(), false},
                                                          {(archive / "sub/deeper").native(), true}};
    if (std::string_view(name) == "t.zip") {
      expected.emplace_back((archive / "sub/win.txt").native(), false);
      expected.emplace_back((archive / "sub/pic.png").native(), false);
      // The single byte b'p' is no PNG, so the type follows the name.
      EXPECT_EQ(sub->back().mime, "image/png");
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(list_archive_folder(archive, "sub/deeper/b.txt")->size(), 0u);  // a file has no children
    // The folder argument goes through the same confinement as entry names, so ".." is refused
    // with its error.
    EXPECT_EQ(list_archive_folder(archive, "../sub").error(), "archive entry escapes its destination");
  }
}

TEST(ListArchiveFolder, AppliesTheLimitsOfExtractionWithoutReadingData) {
  TestDir dir;
  write_many_entries(dir / "most.tar", 100'000);
  write_many_entries(dir / "too-many.tar", 100'001);
  // exact.zip declares 1 + (2^34 - 1) = 2^34 bytes, the limit itself. over.tar declares 2 + 2^34 -
  // 1 and over.zip 1 + 2^34, so each is one byte over.
  python(dir.path(), R"(
lying_zip('exact.zip', (b'a', b'x', 1, 0), (b'big', b'y', 2**34 - 1, 0))
tar_of('over.tar', T('a', b'xy'), T('big', size=2**34 - 1))
lying_zip('over.zip', (b'a', b'x', 1, 0), (b'big', b'y', 2**34, 0))
tar_of('is-a-tar.zip', T('a', b'x'))
)");
  // 100'000 entries pass and 100'001 fail. All the folder headers name d, so the top lists one
  // child.
  ASSERT_EQ(list_archive_folder(dir / "most.tar", "").value().size(), 1u);
  EXPECT_EQ(list_archive_folder(dir / "too-many.tar", "").error(), "archive has too many entries");
  // The headers alone are read: the data of "big" are not in the archive at all.
  EXPECT_EQ(list_archive_folder(dir / "exact.zip", "").value().size(), 2u);
  EXPECT_EQ(list_archive_folder(dir / "over.tar", "").error(), "archive expands beyond the safety limit");
  EXPECT_EQ(list_archive_folder(dir / "over.zip", "").error(), "archive expands beyond the safety limit");
  // The name says ZIP but the content is TAR, and the listing fails.
  EXPECT_FALSE(list_archive_folder(dir / "is-a-tar.zip", "").has_value());
  // A missing file is reported with the operating system's own message.
  EXPECT_EQ(list_archive_folder(dir / "missing.zip", "").error(), "No such file or directory (os error 2)");
}

struct Extracted {
  std::vector<std::string> reported;  // relative to the destination
  // Every path in the destination after extraction, in the form tree_of gives.
  std::set<std::string> tree;
};

// Extracts `archive` to `destination` (which it must not leave behind on failure).
tl::expected<Extracted, std::string> extract(const fs::path& archive, const fs::path& destination) {
  // On failure the destination is not inspected, since the extraction must not leave one behind.
  auto files = extract_archive(archive, destination);
  if (!files) return tl::unexpected(files.error());
  Extracted result;
  // Reported paths include the destination. Making them relative lets each case name them without
  // the TestDir path.
  for (const fs::path& file : *files) result.reported.push_back(fs::relative(file, destination).native());
  result.tree = tree_of(destination);
  return result;
}

TEST(ExtractArchive, TakesOnlyFilesAndFoldersWhateverElseTheArchiveHolds) {
  struct Case {
    const char* label;
    const char* archive;
    const char* python;
    std::vector<std::string> reported;
    std::set<std::string> tree;
  };
  // Each case gives the archive name, the Python that writes it, the paths extraction reports,
  // which are files only, and the full resulting tree, where folders carry a trailing slash.
  const std::vector<Case> cases = {
      {"links in a TAR are passed over", "links.tar",
       "tar_of('links.tar', T('passwd', type=tarfile.SYMTYPE, link='/etc/passwd'), "
       "T('hard', type=tarfile.LNKTYPE, link='a.txt'), T('a.txt', b'a'))",
       {"a.txt"},
       {"a.txt"}},
      {"a link in a ZIP is passed over", "links.zip",
       "zip_of('links.zip', ('passwd', '/etc/passwd', 0o120777), ('a.txt', b'a'))",
       {"a.txt"},
       {"a.txt"}},
      {"devices and pipes are passed over", "special.tar",
       "tar_of('special.tar', T('dev/null', type=tarfile.CHRTYPE), T('fifo', type=tarfile.FIFOTYPE), T('a.txt', b'a'))",
       {"a.txt"},
       {"a.txt"}},
      {"names that are not UTF-8", "names.zip",
       "zip_of('names.zip', (raw(b'\\xff\\xfe.txt'), b'z'), ('\\u00e9t\\u00e9/\\u65e5.txt', b'u'))",
       {"\xff\xfe.txt", "\xc3\xa9t\xc3\xa9/\xe6\x97\xa5.txt"},
       {"\xff\xfe.txt", "\xc3\xa9t\xc3\xa9/", "\xc3\xa9t\xc3\xa9/\xe6\x97\xa5.txt"}},
      {"names that are not UTF-8 in a TAR", "names.tar.gz",
       "tar_of('names.tar.gz', T(raw(b'\\xff\\xfe/x.txt'), b't'), mode='w:gz')",
       {"\xff\xfe/x.txt"},
       {"\xff\xfe/", "\xff\xfe/x.txt"}},
      {"an archive inside is a plain file", "outer.zip",
       "zip_of('inner.zip', ('deep.txt', b'deep'))\n"
       "zip_of('outer.zip', ('inner.zip', open('inner.zip', 'rb').read()))\nos.remove('inner.zip')",
       {"inner.zip"},
       {"inner.zip"}},
      {"the top folder as \"./\", as `tar -C folder .` writes it", "top.tar.gz",
       "tar_of('top.tar.gz', T('./', type=tarfile.DIRTYPE), T('./a.txt', b'a'), T('./sub/', type=tarfile.DIRTYPE), "
       "T('./sub/b.txt', b'b'), mode='w:gz')",
       {"a.txt", "sub/b.txt"},
       {"a.txt", "sub/", "sub/b.txt"}},
      {"backslashes and dots", "win.zip",
       "zip_of('win.zip', ('.\\\\docs\\\\a.txt', b'a'), ('./docs/./b.txt', b'b'), ('empty/', b''))",
       {"docs/a.txt", "docs/b.txt"},
       {"docs/", "docs/a.txt", "docs/b.txt", "empty/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestDir dir;
    python(dir.path(), c.python);
    // out does not exist beforehand, and extraction creates it.
    const auto extracted = extract(dir / c.archive, dir / "out");
    ASSERT_TRUE(extracted.has_value()) << extracted.error();
    EXPECT_EQ(extracted->reported, c.reported);
    EXPECT_EQ(extracted->tree, c.tree);
    // Nothing but the archive and the destination is left in the TestDir, so no temporary folder
    // survives beside them.
    EXPECT_EQ(names_of(dir.path()), (std::set<std::string>{c.archive, "out"}));
  }
}

TEST(ExtractArchive, RefusesHostileArchivesAndLeavesNoTrace) {
  struct Case {
    const char* label;
    const char* archive;
    const char* python;
    std::string error;
    bool codec = false;  // the codec's own text, which only has to contain `error`
  };
  const std::string escapes = "archive entry escapes its destination";
  const std::string beyond = "archive expands beyond the safety limit";
  // Each refused entry comes after a good one, so a failure must also undo files already written.
  // Duplicate names fail with EEXIST, so nothing is overwritten. In neg.tar the size field is
  // filled with 0xff bytes, which base-256 tar numbers read as negative, and the checksum is
  // recomputed so that only the size is wrong.
  const std::vector<Case> cases = {
      {"zip-slip", "slip.zip", "zip_of('slip.zip', ('ok.txt', b'ok'), ('../evil.txt', b'evil'))", escapes},
      {"absolute", "abs.tar", "tar_of('abs.tar', T('ok.txt', b'ok'), T('/etc/x', b'evil'))", escapes},
      {"up through a folder", "up.zip", "zip_of('up.zip', ('ok.txt', b'ok'), ('a/../../x', b'evil'))", escapes},
      {"Windows separators", "win.zip", "zip_of('win.zip', ('ok.txt', b'ok'), ('..\\\\x', b'evil'))", escapes},
      {"gzip TAR", "up.tgz", "tar_of('up.tgz', T('ok/a.txt', b'ok'), T('ok/../../x', b'evil'), mode='w:gz')", escapes},
      {"a file without a name", "empty.tar", "tar_of('empty.tar', T('ok.txt', b'ok'), T('./', b'x'))",
       "empty archive entry"},
      {"TAR header beyond 16 GiB", "huge.tar", "tar_of('huge.tar', T('a.txt', b'a'), T('big', size=2**34))", beyond},
      {"ZIP64 header beyond 16 GiB", "huge.zip",
       "lying_zip('huge.zip', (b'a.txt', b'a', 1, 0), (b'big', b'b', 2**34, 0))",
       beyond},
      // Reading stops at the declared size: the end of the stream, which the codec would
      // refuse with its own words, is never reached.
      {"deflated data longer than declared", "long.zip",
       "lying_zip('long.zip', (b'ok.txt', b'ok', 2, 8), (b'bomb', b'a' * 3000000, 10, 8, True))",
       "truncated ZIP entry"},
      {"stored data longer than declared", "long0.zip", "lying_zip('long0.zip', (b'bomb', b'a' * 100, 10, 0))",
       "truncated ZIP entry"},
      {"data shorter than declared", "short.zip", "lying_zip('short.zip', (b'short', b'a' * 10, 1000, 8))",
       "truncated ZIP entry"},
      {"duplicate names", "dup.zip", "zip_of('dup.zip', ('a.txt', b'1'), ('a.txt', b'2'))",
       "File exists (os error 17)"},
      {"a file where a folder goes", "clash.tar", "tar_of('clash.tar', T('x', b'1'), T('x/y', b'2'))",
       "Not a directory (os error 20)"},
      {"truncated gzip", "cut.tar.gz",
       "tar_of('cut.tar.gz', T('a.bin', os.urandom(300000)), mode='w:gz')\ncut('cut.tar.gz', lambda n: n // 2)",
       "runcated", true},
      {"TAR data cut short", "cut.tar", "tar_of('cut.tar', T('a.bin', b'x' * 5000))\ncut('cut.tar', lambda n: 2048)",
       "runcated", true},
      {"corrupt central directory", "cd.zip",
       "zip_of('cd.zip', ('a.txt', b'a'), ('b.txt', b'b'))\n"
       "d = open('cd.zip', 'rb').read(); i = d.rindex(b'PK\\x01\\x02')\n"
       "open('cd.zip', 'wb').write(d[:i] + b'PK\\x09\\x09' + d[i + 4:])",
       "", true},
      {"a TAR under a ZIP's name", "tar.zip", "tar_of('tar.zip', T('a.txt', b'a'))", "", true},
      {"negative size", "neg.tar",
       "h = bytearray(tarfile.TarInfo('n').tobuf(tarfile.USTAR_FORMAT))\n"
       "h[124:136] = b'\\xff' * 12; h[148:156] = b' ' * 8; h[148:156] = b'%06o\\0 ' % sum(h)\n"
       "open('neg.tar', 'wb').write(bytes(h) + b'\\0' * 1024)",
       "negative", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestDir dir;
    python(dir.path(), c.python);
    // The destination is nested in a folder that does not yet exist. This checks that a parent
    // made on demand stays while the destination itself goes.
    const auto extracted = extract_archive(dir / c.archive, dir / "out" / "x");
    ASSERT_FALSE(extracted.has_value());
    // Codec messages vary, so only containment is checked. "runcated" matches truncated with
    // either capital.
    if (c.codec) {
      EXPECT_NE(extracted.error(), "");
      EXPECT_NE(extracted.error().find(c.error), std::string::npos) << extracted.error();
    } else {
      EXPECT_EQ(extracted.error(), c.error);
    }
    // The parent "out" was made for the destination; nothing is in it.
    EXPECT_EQ(names_of(dir.path()), (std::set<std::string>{c.archive, "out"}));
    EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{});
  }
}

TEST(ExtractArchive, EntryCountLimitHoldsExactly) {
  TestDir dir;
  write_many_entries(dir / "most.tar", 100'000);
  write_many_entries(dir / "too-many.tar", 100'001);
  // The 99'999 duplicate folder entries collapse into d, and only the one file is reported.
  const auto most = extract(dir / "most.tar", dir / "most");
  ASSERT_TRUE(most.has_value()) << most.error();
  EXPECT_EQ(most->reported, std::vector<std::string>{"d/last.txt"});
  EXPECT_EQ(read_text(dir / "most/d/last.txt"), "last");
  EXPECT_EQ(extract_archive(dir / "too-many.tar", dir / "too-many").error(), "archive has too many entries");
  // The refused archive left no too-many folder behind.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"most", "most.tar", "too-many.tar"}));
}

TEST(ExtractArchive, SixteenGibibytesAreAllowedExactly) {
  // Sparse files make archives that declare 16 GiB while holding a few bytes, and extraction
  // writes the holes as holes.
  TestDir dir{testing::file("a.txt", "a"), testing::file("ab.txt", "ab")};
  const fs::path big = dir / "big";
  {
    // Writing four bytes at 1 MiB leaves a hole before them. resize_file then extends the file
    // with a further hole to one byte under the limit.
    std::ofstream out(big, std::ios::binary);
    out.seekp(1 << 20);
    out << "data";
  }
  fs::resize_file(big, max_expanded_bytes - 1);
  // a.txt (1 byte) plus big (max_expanded_bytes - 1) is exactly the limit, while ab.txt makes
  // over.tar one byte over. The pax format lets bsdtar store big without its holes, as the size
  // check below confirms.
  ASSERT_TRUE(run_in(dir.path(), "/usr/bin/bsdtar", {"-cf", "exact.tar", "--format", "pax", "a.txt", "big"}));
  ASSERT_TRUE(run_in(dir.path(), "/usr/bin/bsdtar", {"-cf", "over.tar", "--format", "pax", "ab.txt", "big"}));
  fs::remove(big);
  ASSERT_LT(fs::file_size(dir / "exact.tar"), 1u << 20);

  const auto exact = extract(dir / "exact.tar", dir / "exact");
  ASSERT_TRUE(exact.has_value()) << exact.error();
  EXPECT_EQ(exact->reported, (std::vector<std::string>{"a.txt", "big"}));
  EXPECT_EQ(fs::file_size(dir / "exact/big"), max_expanded_bytes - 1);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "exact/big").c_str(), &st), 0);
  // st_blocks counts 512-byte units. Less than 1 MiB allocated for a 16 GiB file shows that the
  // holes were written as holes.
  EXPECT_LT(st.st_blocks * 512, 1 << 20);
  std::ifstream in(dir / "exact/big", std::ios::binary);
  in.seekg(1 << 20);
  std::string data(4, '\0');
  in.read(data.data(), 4);
  EXPECT_EQ(data, "data");

  EXPECT_EQ(extract_archive(dir / "over.tar", dir / "over").error(), "archive expands beyond the safety limit");
  // The refusal leaves no "over" folder behind.
  EXPECT_FALSE(fs::exists(dir / "over"));
}

TEST(ExtractArchive, WritesFilesAndFoldersWithDefaultPermissionsOnly) {
  TestDir dir;
  // The modes include setuid (0o4777 and 0o104777), a read-only folder, a private folder, and
  // files with mode 0. In the ZIP, file-type bits sit above the permissions. None of these modes
  // may reach disk.
  python(dir.path(), R"(
tar_of('modes.tar', T('locked/', type=tarfile.DIRTYPE, mode=0o500), T('locked/setuid', b'#!/bin/sh', mode=0o4777),
       T('open', b'x', mode=0o777), T('none', b'y', mode=0))
zip_of('modes.zip', ('run', b'x', 0o104777), ('secret/', b'', 0o40700), ('secret/f', b'y', 0o100000))
)");
  const mode_t mask = current_umask();
  for (const char* name : {"modes.tar", "modes.zip"}) {
    SCOPED_TRACE(name);
    const fs::path out = dir / (std::string(name) + ".out");
    const auto extracted = extract(dir / name, out);
    ASSERT_TRUE(extracted.has_value()) << extracted.error();
    // lstat judges each entry itself. Folders must be 0777 and files 0666, both less the umask.
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
      struct stat st {};
      ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
      SCOPED_TRACE(entry.path().native());
      EXPECT_EQ(st.st_mode & 07777, (S_ISDIR(st.st_mode) ? 0777u : 0666u) & ~mask);
      EXPECT_GT(st.st_mtime, 1'600'000'000);  // the archive's times are not taken
    }
    struct stat top {};
    ASSERT_EQ(::stat(out.c_str(), &top), 0);
    // The destination folder, which is 0700 while it fills, ends with the default folder mode.
    EXPECT_EQ(top.st_mode & 07777, 0777u & ~mask);
  }
}

TEST(ExtractArchive, ChecksTheDestinationAndReportsProgress) {
  TestDir dir{testing::folder("taken")};
  python(dir.path(), R"(
tar_of('t.tar.gz', T('a.txt', b'a' * 70000), T('sub/', type=tarfile.DIRTYPE), T('sub/b.txt', os.urandom(300000)),
       mode='w:gz')
)");
  const fs::path archive = dir / "t.tar.gz";
  EXPECT_EQ(extract_archive(archive, dir / "taken").error(), "the destination already exists");
  EXPECT_EQ(extract_archive(archive, "relative").error(), "destination has no parent");
  // A trailing slash leaves the path without a final name to create.
  EXPECT_EQ(extract_archive(archive, dir / "new/").error(), "destination has no name");
  EXPECT_EQ(extract_archive(dir / "missing.zip", dir / "m").error(), "No such file or directory (os error 2)");
  // A folder in place of the archive matches no supported format.
  EXPECT_EQ(extract_archive(dir / "taken", dir / "m").error(), "not a ZIP, TAR or TAR.GZ archive");

  TransferProgress progress;
  // made and made/on do not exist yet and are created on the way to the destination.
  const auto files = extract_archive(archive, dir / "made/on/demand", &progress);
  ASSERT_TRUE(files.has_value()) << files.error();
  EXPECT_EQ(*files, (std::vector<fs::path>{dir / "made/on/demand/a.txt", dir / "made/on/demand/sub/b.txt"}));
  EXPECT_EQ(read_text(dir / "made/on/demand/a.txt"), std::string(70000, 'a'));
  EXPECT_EQ(fs::file_size(dir / "made/on/demand/sub/b.txt"), 300000u);
  const auto done = progress.snapshot();
  // bytes_total is the archive file's own size, not the 370000 bytes it expands to, and it is
  // fully counted at the end.
  EXPECT_EQ(done.bytes_total, fs::file_size(archive));
  EXPECT_EQ(done.bytes_done, done.bytes_total);
  // The two files count as items, and the folder sub does not.
  EXPECT_EQ(done.items_done, 2u);
  EXPECT_FALSE(done.current.empty());
  // Only the destination is left in made/on, with no temporary folder beside it.
  EXPECT_EQ(names_in(dir / "made/on"), std::vector<std::string>{"demand"});
}

TEST(ExtractArchive, CancelLeavesNothingAndTheFolderIsPrivateWhileItFills) {
  TestDir dir;
  // 300 files of 50000 random bytes in 30 folders. Compression cannot shrink them, so extraction
  // is still running after 20 items.
  python(dir.path(), R"(
zip_of('many.zip', *[('f%03d/%d.bin' % (i // 10, i), os.urandom(50000)) for i in range(300)])
)");
  std::atomic<bool> asked{false};
  std::atomic<unsigned> private_mode{0};
  // The callback needs the progress object it belongs to, so it reaches it through this pointer,
  // which is set once the object exists.
  TransferProgress* watched = nullptr;
  TransferProgress progress([&] {
    // exchange lets the body run once, at the first report with at least 20 items done.
    if (watched->snapshot().items_done < 20 || asked.exchange(true)) return;
    // While extraction runs, the destination is a leftover-named folder beside the archive, and
    // its permission bits are recorded.
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (is_archive_leftover_name(entry.path().filename().native())) {
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) == 0) private_mode = st.st_mode & 07777;
      }
    // Cancelling from inside the callback must stop the extraction and remove what it wrote.
    watched->cancel();
  });
  watched = &progress;
  const auto extracted = extract_archive(dir / "many.zip", dir / "many", &progress);
  EXPECT_EQ(extracted.error(), cancelled_error);
  // The folder was private to its owner while it filled.
  EXPECT_EQ(private_mode.load(), 0700u);
  // Fewer than 300 files were done, so the cancel took effect before the end.
  EXPECT_LT(progress.snapshot().items_done, 300u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"many.zip"});
}

// A child that makes a folder in `folder` as an extraction does (created, then locked) and then
// either exits at once or holds it until it is killed.
struct Holder {
  // -1 when pipe or fork fails, and again after finish.
  pid_t pid = -1;

  // The pipe lets the parent wait until the child has made and locked the folder, so the test
  // never observes it unlocked.
  Holder(const fs::path& folder, const std::function<std::string(pid_t)>& name_for, bool hold) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      const fs::path path = folder / name_for(::getpid());
      ::mkdir(path.c_str(), 0700);
      // The descriptor stays open for the child's whole life, so its exclusive flock lasts until
      // the child ends.
      const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
      ::flock(fd, LOCK_EX);
      char byte = 1;
      (void)::write(ready[1], &byte, 1);
      // pause returns only on a signal, and finish sends SIGKILL.
      if (hold) ::pause();
      ::_exit(0);
    }
    // Blocks until the child has written its byte, that is, until the folder exists and is locked.
    char byte = 0;
    (void)::read(ready[0], &byte, 1);
    ::close(ready[0]);
    ::close(ready[1]);
    // Without hold, the child is killed and reaped at once. This leaves a folder whose owner and
    // lock are gone, as after a crash.
    if (!hold) finish();
  }
  // SIGKILL also reaches a child that has exited but was not yet reaped, and waitpid then reaps
  // it. Setting pid to -1 makes later calls, including the destructor's, do nothing.
  void finish() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
  }
  ~Holder() { finish(); }
};

// The child exits and is reaped before the return, so the pid names no running process unless the
// system reuses it.
pid_t dead_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST(ArchiveLeftovers, RemovesOnlyWhatAnOwnerThatIsGoneLeft) {
  TestDir dir;
  python(dir.path(), "zip_of('a.zip', ('a.txt', b'a'))");
  // Builds the name an extraction in progress gives to its folder for `name`, from the owner's pid
  // and counter 0.
  const auto extracting = [](std::string name) {
    return [name](pid_t pid) { return "." + name + ".extracting-" + std::to_string(pid) + "-0"; };
  };
  // crashed: a dead owner and no lock, so it is expected to be removed. running: a live owner
  // holding the lock, so it is kept.
  Holder crashed(dir.path(), extracting("crashed"), false);
  Holder running(dir.path(), extracting("running"), true);
  // A dead process's name, but the lock of a live one: someone is busy with it.
  const pid_t dead = dead_pid();
  Holder busy(dir.path(), [&](pid_t) { return ".busy.extracting-" + std::to_string(dead) + "-0"; }, true);
  // ended carries this test's own pid and holds a subfolder, yet nothing locks it, and it is
  // expected gone after the extraction below.
  const std::string ended = ".ended.extracting-" + std::to_string(::getpid()) + "-3";
  fs::create_directory(dir / ended);
  fs::create_directory(dir / ended / "partial");
  // A compression part of a dead pid is expected to be removed although it is a file.
  const std::string part = ".a.zip.zip-part-" + std::to_string(dead) + "-00ff";
  // An extracting name on a plain file is kept, and so is a name whose counter is not a number.
  const std::string not_a_folder = ".file.extracting-" + std::to_string(dead) + "-0";
  const std::string unlike = ".photos.extracting-" + std::to_string(dead) + "-x";
  for (const std::string& file : {part, not_a_folder, unlike}) std::ofstream(dir / file) << "x";
  const std::string foreign = ".foreign.extracting-" + std::to_string(dead) + "-0";
  fs::create_directory(dir / foreign);
  // Owned by another user, the folder is kept. This case runs only where chown works.
  const bool chowned = ::chown((dir / foreign).c_str(), 65534, 65534) == 0;  // only as root
  if (!chowned) fs::remove(dir / foreign);

  // The extraction clears the leftovers of the TestDir, the destination's parent, as it runs.
  const auto extracted = extract(dir / "a.zip", dir / "a");
  ASSERT_TRUE(extracted.has_value()) << extracted.error();
  const std::string running_name = ".running.extracting-" + std::to_string(running.pid) + "-0";
  // The kept names are the destination, the archive, the two plain files, and the two folders
  // whose lock a live process holds.
  std::vector<std::string> expected = {"a", "a.zip", not_a_folder, unlike, running_name,
                                       ".busy.extracting-" + std::to_string(dead) + "-0"};
  if (chowned) expected.push_back(foreign);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(dir.path()), expected);

  running.finish();
  busy.finish();
  // With both holders killed, running and busy are now unlocked folders of dead pids, and these
  // two are removed. foreign, when present, still stays.
  EXPECT_EQ(remove_archive_leftovers(dir.path()), 2u);
}

}  // namespace
}  // namespace vemo::fileops
