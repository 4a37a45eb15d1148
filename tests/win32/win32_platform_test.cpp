// The platform layer on Windows: share mode 0, the system's error codes as
// cause texts, the 260-character limit, backslash folders, CP_THREAD_ACP and
// 64-bit sizes. Runs under wine on the build machines.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include "analysis/bitmap_series.h"
#include "commands/create_video.h"
#include "commands/host.h"
#include "commands/show_info_only.h"
#include "p2v/header_text.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/recording_host.h"

namespace kelvaro {
namespace {

using testing::Bytes;
using testing::TempDir;
using testing::u16;

// Runs file opening, creation, identity, size, folder splitting and code page conversion against
// the live Windows API, and runs whole commands through a recording host. A test writes its
// fixtures into a TempDir, turns the paths into UTF-16 and hands them to File or, by way of
// host.values, to runCommand. The outcome is then read from the exception, the last entry of
// host.calls, the log text or the bytes on disk. Handles are the one thing the steps of a test
// share, so scopes, resets and closes decide when a file can be opened again.
std::wstring wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// Another program's handle on a file: opened with share mode 0, so nobody
// else may open it while this lives.
// A file another program holds open: exclusively (share mode 0), or as a
// plain reader that lets other readers in.
class HeldOpen {
 public:
  // OPEN_EXISTING never creates, so the file has to be written before this runs. A refused open
  // does not throw; callers ask held().
  explicit HeldOpen(const std::u16string& path, DWORD share = 0)
      : m_handle(CreateFileW(wide(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  // A copy would hold the same handle and the two destructors would close it twice.
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  ~HeldOpen() {
    if (held()) CloseHandle(m_handle);
  }
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, not as null, so a test against null would
  // take a failed open for a good one.
  bool held() const { return m_handle != INVALID_HANDLE_VALUE; }

 private:
  HANDLE m_handle;
};

// A path of exactly length characters inside folder (which must be shorter).
std::u16string pathOfLength(const std::u16string& folder, std::size_t length) {
  // folder must not be empty, since back() is read from it.
  std::u16string path = folder;
  if (path.back() != u'\\') path.push_back(u'\\');
  // With a 40-character folder lacking its backslash, path is now 41 long and 219 letters bring it
  // to 260. The subtraction is unsigned, which is why a folder longer than length is ruled out.
  path.append(length - path.size(), u'a');
  return path;
}

std::u16string folderText(const TempDir& dir) { return u16(dir.path()); }

// ---- Opening for reading: each cause the system can give ---------------

struct OpenCase {
  // Also becomes the last part of the generated test's name, so it must be unique and hold just
  // letters, digits or underscores.
  const char* name;
  // Makes the situation in dir; gives the path to open. Whatever must stay
  // alive during the open goes into keep.
  std::function<std::u16string(const TempDir& dir, std::unique_ptr<HeldOpen>& keep)> setUp;
  // Checked against the exception and also used to build the expected text.
  FileCause cause;
};

// A missing file and a missing folder are different causes, while the empty path counts as not
// found. The 260 and 300 character paths name no existing file either, yet they expect kBadPath,
// so it is the length that decides.
const OpenCase kOpenCases[] = {
    {"Missing", [](const TempDir& dir, auto&) { return u16(dir / "nope.wav"); }, FileCause::kNotFound},
    {"MissingFolder", [](const TempDir& dir, auto&) { return u16(dir / "no" / "such.wav"); }, FileCause::kBadPath},
    {"Empty", [](const TempDir&, auto&) { return std::u16string(); }, FileCause::kNotFound},
    {"Folder", [](const TempDir& dir, auto&) { return folderText(dir); }, FileCause::kNotRegularFile},
    {"Device", [](const TempDir&, auto&) { return std::u16string(u"NUL"); }, FileCause::kNotRegularFile},
    {"HeldByAnotherProgram",
     [](const TempDir& dir, std::unique_ptr<HeldOpen>& keep) {
       // Written first and closed again, because HeldOpen needs an existing file that nobody has
       // open.
       testing::writeFile(dir / "held.wav", testing::makeWav({}));
       const std::u16string path = u16(dir / "held.wav");
       // A local HeldOpen would close its handle when the lambda returns, and the open under test
       // would then succeed.
       keep = std::make_unique<HeldOpen>(path);
       // EXPECT rather than ASSERT: fatal assertions return void and cannot stand in a lambda that
       // gives back a path.
       EXPECT_TRUE(keep->held());
       return path;
     },
     FileCause::kSharingViolation},
    {"Path260Characters", [](const TempDir& dir, auto&) { return pathOfLength(folderText(dir), 260); },
     FileCause::kBadPath},
    {"Path300Characters", [](const TempDir& dir, auto&) { return pathOfLength(folderText(dir), 300); },
     FileCause::kBadPath},
};

// GoogleTest finds this by argument lookup and prints the name; otherwise it would dump the bytes
// of the struct.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

// Carries the parameter for TEST_P. The plain TESTs of the same suite name do not derive from it
// and have no GetParam().
class OpenReadTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenReadTest, FailsWithTheCauseText) {
  const OpenCase& c = GetParam();
  TempDir dir;
  // Declared after dir and so destroyed before it: a file held with share mode 0 cannot be deleted
  // until its handle is closed.
  std::unique_ptr<HeldOpen> keep;
  const std::u16string path = c.setUp(dir, keep);
  try {
    File::openRead(path);
    // FAIL returns from the test, so the tryOpenRead check below runs only after the expected
    // exception.
    FAIL() << "the open succeeded";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::kFile);
    EXPECT_EQ(failure.cause(), c.cause) << failure.what();
    EXPECT_EQ(failure.text(), fileFailureText(c.cause, path));
  }
  // keep is still alive here, so the non-throwing variant meets the same situation and must answer
  // with an empty optional.
  EXPECT_FALSE(File::tryOpenRead(toNativePath(path), path).has_value());
}

INSTANTIATE_TEST_SUITE_P(Causes, OpenReadTest, ::testing::ValuesIn(kOpenCases),
                         [](const auto& param) { return std::string(param.param.name); });

// FailsWithTheCauseText builds its expectation with fileFailureText itself and would not notice
// changed wording. These literals pin the wording, with the path at the end of one text and at the
// start of the other.
TEST(OpenReadTest, QuotedTextsNameThePath) {
  EXPECT_EQ(fileFailureText(FileCause::kSharingViolation, u"C:\\clips\\tone.wav"),
            u"Encountered a sharing violation while accessing C:\\clips\\tone.wav.");
  EXPECT_EQ(fileFailureText(FileCause::kBadPath, u"C:\\no\\tone.wav"), u"C:\\no\\tone.wav contains an incorrect path.");
}

// The longest path that fits: MAX_PATH is 260 and counts the terminating null, which leaves 259
// characters.
TEST(OpenReadTest, Path259CharactersOpens) {
  TempDir dir;
  const std::u16string path = pathOfLength(folderText(dir), 259);
  testing::writeFile(std::filesystem::path(wide(path)), Bytes{1, 2, 3});
  File file = File::openRead(path);
  EXPECT_EQ(file.length(), 3u);
}

TEST(OpenReadTest, HeldFileKeepsOthersOutUntilClosed) {
  TempDir dir;
  testing::writeFile(dir / "tone.wav", testing::makeWav({}));
  const std::u16string path = u16(dir / "tone.wav");
  {
    File held = File::openRead(path);
    // A second program: share mode 0 on our side refuses any other open.
    const HANDLE other = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    // This request is itself willing to share reading and writing, so the refusal can come only
    // from the handle that is already open.
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    // Our own second open too, as the original file class does.
    EXPECT_THROW(File::openRead(path), Failure);
  }
  // held was closed at the end of the block above; the temporary File made here closes again at
  // the end of the statement.
  EXPECT_NO_THROW(File::openRead(path));
}

// ---- Opening for writing -----------------------------------------------

TEST(CreateOrEmptyTest, RefusesWithoutTouchingTheFile) {
  struct Case {
    const char* name;
    // held is handed in from outside so that a File opened by the set-up stays open during the
    // attempt to create.
    std::function<void(const std::u16string& path, std::vector<FileId>& inputs, std::optional<File>& held)> setUp;
  };
  const Case cases[] = {
      {"HeldByThisRun", [](const std::u16string& path, auto&, std::optional<File>& held) { held = File::openRead(path); }},
      {"AnInputOfTheRun",
       [](const std::u16string& path, std::vector<FileId>& inputs, auto&) {
         // value() throws when the file has no id, so this case cannot go on with an empty input
         // list.
         inputs.push_back(fileIdOf(toNativePath(path)).value());
       }},
      {"ReadOnly",
       [](const std::u16string& path, auto&, auto&) {
         SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Bytes before = {'k', 'e', 'e', 'p'};
    testing::writeFile(dir / "out.p2v", before);
    const std::u16string path = u16(dir / "out.p2v");
    std::vector<FileId> inputs;
    std::optional<File> held;
    c.setUp(path, inputs, held);
    EXPECT_FALSE(File::tryCreateOrEmpty(path, inputs).has_value());
    // The first case holds the file with share mode 0, which would refuse the read below as well.
    held.reset();
    // A read-only file cannot be deleted by the ordinary call, so the attribute is cleared before
    // dir goes. In the other cases this does no harm.
    SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    // Compares the content, not just the existence: a file emptied before the refusal would show
    // up here.
    EXPECT_EQ(testing::readFile(dir / "out.p2v"), before);
  }
}

TEST(CreateOrEmptyTest, EmptiesAnExistingFileAndCreatesANewOne) {
  TempDir dir;
  // Far longer than the two bytes written later. If the old content were merely overwritten, 1000
  // bytes would come back instead of 2.
  testing::writeFile(dir / "old.p2v", Bytes(1000, 7));
  for (const char* name : {"old.p2v", "new.p2v"}) {
    SCOPED_TRACE(name);
    std::optional<File> out = File::tryCreateOrEmpty(u16(dir / name));
    ASSERT_TRUE(out.has_value());
    const std::uint8_t bytes[] = {1, 2};
    out->write(bytes, 2);
    // Closed before the file is read back, so that neither sharing nor unwritten data can get in
    // the way.
    out->close();
    EXPECT_EQ(testing::readFile(dir / name), (Bytes{1, 2}));
  }
}

TEST(CreateOrEmptyTest, RefusesPathsOf260Characters) {
  TempDir dir;
  EXPECT_FALSE(File::tryCreateOrEmpty(pathOfLength(folderText(dir), 260)).has_value());
}

TEST(FileIdTest, SameFileHoweverSpelledEvenWhileHeld) {
  TempDir dir;
  testing::writeFile(dir / "Frame0001.bmp", Bytes{1});
  const std::u16string path = u16(dir / "Frame0001.bmp");
  // An ordinary read open would be refused from here on, yet fileIdOf still has to give the id.
  const File held = File::openRead(path);
  std::u16string other = path;
  std::replace(other.begin(), other.end(), u'\\', u'/');
  // Replaces the four characters of the extension, so C:\t\Frame0001.bmp has by now become
  // C:/t/Frame0001.BMP.
  other.replace(other.size() - 4, 4, u".BMP");
  ASSERT_TRUE(fileIdOf(toNativePath(other)).has_value());
  EXPECT_EQ(fileIdOf(toNativePath(other)), fileIdOf(toNativePath(path)));
  EXPECT_EQ(held.id(), *fileIdOf(toNativePath(path)));
}

// ---- 64-bit sizes: a sparse WAV beyond 4 GiB ------------------------------

TEST(LargeFileTest, SparseWavBeyond4GiB) {
  TempDir dir;
  const std::filesystem::path wavPath = dir / "big.wav";
  testing::WavSpec wavFields;
  // The header keeps saying 64 audio bytes after the file is stretched, so the log must show the
  // header's size and the file's size as two unrelated numbers.
  wavFields.audioBytes = 64;
  testing::writeFile(wavPath, testing::makeWav(wavFields));
  // 6 GiB + 16 bytes: the low 32 bits are 0x80000010, a negative "%d".
  constexpr std::uint64_t kLength = (std::uint64_t{6} << 30) + 16;
  {
    const HANDLE h = CreateFileW(wavPath.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD returned = 0;
    // A sparse file needs no disk space for the gap. The result is ignored because the extension
    // below decides whether the test can go on.
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);  // best effort
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(kLength);
    // SetEndOfFile cuts or extends at the current file pointer, so the pointer has to be moved
    // first.
    const bool extended = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    // Closed before the skip, which returns from the test, and before openRead, which share mode 0
    // would refuse.
    CloseHandle(h);
    if (!extended) GTEST_SKIP() << "this volume cannot hold a 6 GiB file";
  }

  File wav = File::openRead(u16(wavPath));
  EXPECT_EQ(wav.length(), kLength);
  // An offset that does not fit in 32 bits; 8 bytes are then asked for where only 4 are left.
  wav.seek(kLength - 4);
  std::array<std::uint8_t, 8> tail{};
  EXPECT_EQ(wav.read(tail.data(), tail.size()), 4u);  // the read stops at the end
  // The command opens the same WAV file, and this handle shares it with nobody.
  wav.close();

  testing::writeFile(dir / "frame0002.bmp", testing::makeBmp(4, 4, 24, 102, 2));
  testing::RecordingHost host;
  host.values = testing::dialogValues(u16(wavPath), u16(dir / "frame0002.bmp"));
  EXPECT_TRUE(runCommand(host, showInfoOnly));
  // The length is 6442450960. Less 4294967296 that leaves 2147483664, which read as a signed
  // 32-bit number is -2147483632.
  EXPECT_NE(host.values.m_log.find(u"Wav filesize = -2147483632\r\n"), std::u16string::npos);
  EXPECT_NE(host.values.m_log.find(u"#Wave data size = 64\r\n"), std::u16string::npos);
}

// ---- Backslash folders ---------------------------------------------------

TEST(FolderTest, OnlyTheBackslashEndsAFolder) {
  struct Case {
    std::u16string_view path;
    std::u16string_view folder;
    std::u16string_view title;
  };
  // Without a backslash the folder is empty and the title keeps everything before the extension,
  // forward slashes included. Only the last extension is cut, so clip.0001.bmp gives clip.0001.
  const Case cases[] = {
      {u"C:\\clips\\frame0120.bmp", u"C:\\clips\\", u"frame0120"},
      {u"C:/clips/frame0120.bmp", u"", u"C:/clips/frame0120"},
      {u"C:\\a/b\\clip.0001.bmp", u"C:\\a/b\\", u"clip.0001"},
      {u"\\\\server\\share\\f7.bmp", u"\\\\server\\share\\", u"f7"},
      {u"frame0001.bmp", u"", u"frame0001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.path));
    EXPECT_EQ(folderOf(c.path), c.folder);
    EXPECT_EQ(fileTitleOf(c.path), c.title);
  }
}

TEST(FolderTest, CreateVideoFindsFramesBehindBackslashesWhateverTheCase) {
  TempDir dir;
  testing::writeFile(dir / "tone.wav", testing::makeWav({}));
  testing::writeSeries(dir.path(), "frame", ".bmp", 0, 2, 1000, 8, 8);
  testing::RecordingHost host;
  host.values = testing::dialogValues(u16(dir / "tone.wav"), u16(dir / "frame0002.bmp"));
  host.saveAnswer = u16(dir / "out.p2v");
  ASSERT_TRUE(runCommand(host, createVideo));
  // The folder is kept with its closing backslash, so a file name can be appended directly.
  EXPECT_EQ(host.values.m_bitmapFolder, u16(dir.path()) + u"\\");
  EXPECT_EQ(host.calls.back(), "message:Video creation complete.");
  // Header, then 3 records of 2 video sectors and 12 audio sectors.
  EXPECT_EQ(testing::readFile(dir / "out.p2v").size(), 512u + 3u * (2u + 12u) * 512u);
}

TEST(FolderTest, FrameHeldByAnotherProgramEndsTheLoop) {
  TempDir dir;
  testing::writeFile(dir / "tone.wav", testing::makeWav({}));
  testing::writeSeries(dir.path(), "frame", ".bmp", 0, 2, 1000, 8, 8);
  // The second of three frames, so the run has a good frame before the one it cannot read.
  const HeldOpen held(u16(dir / "frame0001.bmp"));
  ASSERT_TRUE(held.held());
  testing::RecordingHost host;
  host.values = testing::dialogValues(u16(dir / "tone.wav"), u16(dir / "frame0002.bmp"));
  host.saveAnswer = u16(dir / "out.p2v");
  // A run that stops with a message still returns true. WavHeldByAnotherProgramIsReported shows
  // the other outcome, false together with an error entry.
  ASSERT_TRUE(runCommand(host, createVideo));
  EXPECT_EQ(host.calls.back(), "message:BMP File read fail 1.");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.p2v")) << "a run that stops writes nothing";
  // Goes through the whole folder because the test does not know the name of a temporary file,
  // only its extension.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_FALSE(entry.path().extension() == ".tmp") << "a temporary file was left";
  }
}

TEST(FolderTest, FramesReadByAnotherProgramAreReadToo) {
  TempDir dir;
  testing::writeFile(dir / "tone.wav", testing::makeWav({}));
  testing::writeSeries(dir.path(), "frame", ".bmp", 0, 2, 1000, 8, 8);
  testing::writeFile(dir / "out.p2v", Bytes(100, 0xEE));
  // Sharing is checked both ways: this reader lets others read, but an open that refused to share
  // reading would still fail while it lives. The command therefore cannot open frames the way
  // File::openRead does.
  const HeldOpen reader(u16(dir / "frame0001.bmp"), FILE_SHARE_READ);
  ASSERT_TRUE(reader.held());
  testing::RecordingHost host;
  host.values = testing::dialogValues(u16(dir / "tone.wav"), u16(dir / "frame0002.bmp"));
  host.saveAnswer = u16(dir / "out.p2v");
  // While the frames are written, the WAV file can be read by others too.
  bool wavReadable = false;
  // The HeldOpen is a temporary that closes within the statement, so the probe does not block the
  // run. Each call overwrites the flag, and if no call comes it stays false and the test fails.
  host.onPosition = [&] { wavReadable = HeldOpen(u16(dir / "tone.wav"), FILE_SHARE_READ).held(); };
  ASSERT_TRUE(runCommand(host, createVideo));
  EXPECT_EQ(host.calls.back(), "message:Video creation complete.");
  EXPECT_TRUE(wavReadable);
  EXPECT_EQ(testing::readFile(dir / "out.p2v").size(), 512u + 3u * (2u + 12u) * 512u) << "the old file replaced";
}

TEST(FolderTest, TheWavItselfAsOutputIsRefused) {
  TempDir dir;
  const Bytes wav = testing::makeWav({});
  testing::writeFile(dir / "tone.wav", wav);
  testing::writeSeries(dir.path(), "frame", ".bmp", 0, 1, 1000, 8, 8);
  testing::RecordingHost host;
  host.values = testing::dialogValues(u16(dir / "tone.wav"), u16(dir / "frame0001.bmp"));
  host.saveAnswer = u16(dir / "tone.wav");
  ASSERT_TRUE(runCommand(host, createVideo));
  EXPECT_EQ(host.calls.back(), "message:Unable to open output file.");
  // The message alone would not show whether the input had been emptied before the refusal, so the
  // bytes are compared.
  EXPECT_EQ(testing::readFile(dir / "tone.wav"), wav);
}

TEST(FolderTest, WavHeldByAnotherProgramIsReported) {
  TempDir dir;
  testing::writeFile(dir / "tone.wav", testing::makeWav({}));
  testing::writeSeries(dir.path(), "frame", ".bmp", 0, 1, 1000, 8, 8);
  const HeldOpen held(u16(dir / "tone.wav"));
  testing::RecordingHost host;
  host.values = testing::dialogValues(u16(dir / "tone.wav"), u16(dir / "frame0001.bmp"));
  EXPECT_FALSE(runCommand(host, showInfoOnly));
  EXPECT_EQ(host.calls.back(),
            "error:Encountered a sharing violation while accessing " + toUtf8(u16(dir / "tone.wav")) + ".");
}

// ---- The thread's ANSI code page -----------------------------------------

TEST(AnsiCodePageTest, WideCharToMultiByteWithThreadCodePage) {
  if (GetACP() != 1252) GTEST_SKIP() << "these bytes are those of code page 1252; this system has " << GetACP();
  struct Case {
    const char* name;
    std::u16string text;
    std::string bytes;
  };
  // The character without a counterpart in the code page becomes a question mark. The literal in
  // Mixed is split because a hex escape swallows each hex digit that follows, and the 5 would
  // become part of it.
  const Case cases[] = {
      {"Euro", u"\u20AC", "\x80"},
      {"EAcute", u"\u00E9", "\xE9"},
      {"Cjk", u"\u4E2D", "?"},
      {"Mixed", u"Caf\u00E9 \u20AC5", "Caf\xE9 \x80" "5"},
      {"Empty", u"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toAnsiCodePage(c.text), c.bytes);
    EXPECT_EQ(toHeaderText(c.text), c.bytes);
  }
  // The 99-byte limit counts converted bytes.
  EXPECT_EQ(toHeaderText(std::u16string(120, u'\u20AC')), std::string(99, '\x80'));
}

}  // namespace
}  // namespace kelvaro
