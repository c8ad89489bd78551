// Where a capture may go, on real files in a temporary folder: a name is
// replaced whole only at START, a link itself and never its target, the
// file is made with the umask's mode; a folder, a FIFO, a device, a link to
// one of them and a name no file can be made at are refused before START,
// and nothing is ever left behind.
#include "pcap/capture_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace lagwell {

namespace {

namespace fs = std::filesystem;

// Each test starts with an empty folder and loses it afterwards. The process id in its name keeps
// test processes running at the same time apart; tests within one process share the name and rely
// on TearDown between them.
class CaptureFileRules : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() / ("lagwell-capture-file-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    // remove_all deletes a symlink itself, so links made by a test don't lead it outside the
    // folder.
    void TearDown() override { fs::remove_all(m_folder); }

    std::string Path(const char* name) const { return (m_folder / name).string(); }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next line runs.
    static void Put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    // Reads through a link. A file that can't be opened, such as a dangling link, gives an empty
    // string rather than a failure.
    static std::string Contents(const std::string& path) {
        std::ostringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    }
    // Every name in the folder, hidden ones too.
    std::set<std::string> Names() const {
        // A set, because directory order is unspecified and the tests compare whole listings.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder)) names.insert(entry.path().filename().string());
        return names;
    }

    System m_system;
    fs::path m_folder;
};

TEST_F(CaptureFileRules, ANameIsReplacedWholeAtStartAndALinkNeverFollowed) {
    Put(Path("old.pcapng"), "an older capture");
    Put(Path("target.pcapng"), "a file a link points to");
    // A relative target resolves from the link's own folder, not from the working directory.
    fs::create_symlink("target.pcapng", Path("link.pcapng"));
    fs::create_symlink("no-such-folder/x.pcapng", Path("dangling.pcapng"));

    for (const char* name : {"new.pcapng", "old.pcapng", "link.pcapng", "dangling.pcapng"}) {
        SCOPED_TRACE(name);
        // symlink_status looks at the link itself, so dangling.pcapng counts as existing; a plain
        // exists would follow it and say no.
        const bool existed = fs::exists(fs::symlink_status(Path(name)));
        const std::string before = existed ? Contents(Path(name)) : "";
        CaptureFile file(m_system);
        std::string why;
        ASSERT_TRUE(file.Create(Path(name), why)) << why;
        ASSERT_TRUE(file.Write("blocks", why)) << why;
        // Until START the name is as it was.
        EXPECT_EQ(fs::exists(fs::symlink_status(Path(name))), existed);
        if (existed) {
            EXPECT_EQ(Contents(Path(name)), before);
        }
        ASSERT_TRUE(file.Replace(why)) << why;
        // Writing goes on into the same file under its final name, so the contents join up as
        // "blocks and more".
        ASSERT_TRUE(file.Write(" and more", why)) << why;
        ASSERT_TRUE(file.Close(why)) << why;
        EXPECT_EQ(Contents(Path(name)), "blocks and more");
        // Checked without following, since a link left in place to a regular file would otherwise
        // pass.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Path(name))));
    }
    EXPECT_EQ(Contents(Path("target.pcapng")), "a file a link points to");
    EXPECT_EQ(Names(),
              (std::set<std::string>{"dangling.pcapng", "link.pcapng", "new.pcapng", "old.pcapng", "target.pcapng"}));
}

TEST_F(CaptureFileRules, AStartThatFailedLeavesTheOldFileAndNothingElse) {
    Put(Path("old.pcapng"), "an older capture");
    CaptureFile file(m_system);
    std::string why;
    ASSERT_TRUE(file.Create(Path("old.pcapng"), why)) << why;
    ASSERT_TRUE(file.Write("blocks", why)) << why;
    EXPECT_EQ(Names().size(), 2u);  // the temporary file beside it
    // Close without Replace still succeeds, and drops the temporary file.
    ASSERT_TRUE(file.Close(why)) << why;
    EXPECT_EQ(Contents(Path("old.pcapng")), "an older capture");
    EXPECT_EQ(Names(), std::set<std::string>{"old.pcapng"});
}

TEST_F(CaptureFileRules, TheFileIsMadeAsAnyNewFileUnderTheUmask) {
    for (const mode_t mask : {022, 027, 077}) {
        // The umask belongs to the whole process, so the result is kept in a bool and the mask
        // restored before an ASSERT can leave the test.
        const mode_t previous = ::umask(mask);
        CaptureFile file(m_system);
        std::string why;
        const bool made = file.Create(Path("umask.pcapng"), why) && file.Replace(why) && file.Close(why);
        ::umask(previous);
        ASSERT_TRUE(made) << why;
        struct stat entry {};
        ASSERT_EQ(::stat(Path("umask.pcapng").c_str(), &entry), 0);
        // For 027 this is 0666 & ~027 = 0640. Later rounds replace the file of the round before,
        // so a mode carried over from the old file would show.
        EXPECT_EQ(entry.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
    }
}

TEST_F(CaptureFileRules, WhatIsNoFileToReplaceIsRefusedBeforeStart) {
    fs::create_directory(Path("folder"));
    fs::create_symlink("folder", Path("folder-link"));
    // A plain open of a FIFO for writing blocks until a reader comes, so a Create that tried it
    // would hang here.
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    fs::create_symlink("pipe", Path("pipe-link"));
    // Also serves as a parent that is no directory, for the ENOTDIR case.
    Put(Path("file"), "a file");
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {Path("folder"), std::strerror(EISDIR)},
        {Path("folder-link"), std::strerror(EISDIR)},
        {Path("pipe"), "Not a regular file"},
        {Path("pipe-link"), "Not a regular file"},
        {"/dev/null", "Not a regular file"},
        {"/dev/stdout", "Not a regular file"},  // a link, which would be replaced in /dev
        {"/proc/self/fd/1", "Not a regular file"},
        {Path("no-such-folder/x.pcapng"), std::strerror(ENOENT)},
        {Path("file/x.pcapng"), std::strerror(ENOTDIR)},
        {"", std::strerror(ENOENT)},
    };
    for (const auto& c : cases) {
        CaptureFile file(m_system);
        std::string why;
        EXPECT_FALSE(file.Create(c.path, why)) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
        EXPECT_FALSE(file.IsOpen()) << c.path;
    }
    EXPECT_EQ(Names(), (std::set<std::string>{"file", "folder", "folder-link", "pipe", "pipe-link"}));
    // Names lists only the top level, so a temporary file left inside the folder, directly or
    // through folder-link, would show only here.
    EXPECT_TRUE(fs::is_empty(Path("folder")));
    EXPECT_TRUE(fs::is_fifo(Path("pipe")));
}

}  // namespace

}  // namespace lagwell
