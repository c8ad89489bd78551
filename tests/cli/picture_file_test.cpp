// Where --plot writes its picture, on real files in a temporary folder: a
// name is replaced whole, a link itself and never its target, what is no
// regular file written in place, and a picture that would replace the run's
// file is told apart by name and by device and inode.
#include "cli/picture_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace lagwell {

namespace {

using lagwell::PictureReplacesRun;
using lagwell::WritePicture;

class PictureFile : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return m_folder.filePath(name).toStdString(); }
    static void Put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string Contents(const std::string& path) {
        std::ostringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    }
    static bool IsLink(const std::string& path) {
        struct stat entry {};
        return ::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
    }
    // Every name in the folder, hidden ones too: no temporary file is left.
    QStringList Names() const {
        return QDir(m_folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    }

    QTemporaryDir m_folder;
};

TEST_F(PictureFile, ANameIsReplacedWholeAndALinkNeverFollowed) {
    Put(Path("old.svg"), "an older picture, longer than the new one");
    Put(Path("target.svg"), "a file a link points to");
    ASSERT_EQ(::symlink("target.svg", Path("link.svg").c_str()), 0);
    ASSERT_EQ(::symlink("no-such-folder/x.svg", Path("dangling.svg").c_str()), 0);

    std::string why;
    for (const char* name : {"new.svg", "old.svg", "link.svg", "dangling.svg"}) {
        ASSERT_TRUE(WritePicture(Path(name), "<svg/>", why)) << name << ": " << why;
        EXPECT_EQ(Contents(Path(name)), "<svg/>") << name;
        EXPECT_FALSE(IsLink(Path(name))) << name;
    }
    EXPECT_EQ(Contents(Path("target.svg")), "a file a link points to");
    EXPECT_EQ(Names(), QStringList({"dangling.svg", "link.svg", "new.svg", "old.svg", "target.svg"}));
}

TEST_F(PictureFile, AFailedWriteLeavesNothingBehind) {
    ASSERT_TRUE(QDir(m_folder.path()).mkdir("folder"));
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {Path("no-such-folder/a.svg"), ENOENT},
        {Path("folder"), EISDIR},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(WritePicture(c.path, "<svg/>", why)) << c.path;
        EXPECT_EQ(why, std::strerror(c.error)) << c.path;
    }
    EXPECT_EQ(Names(), QStringList({"folder"}));
    EXPECT_TRUE(QDir(m_folder.filePath("folder")).isEmpty());
}

// A FIFO (a pipe to a viewer, bash's >(...)) is no file to replace: the
// picture goes through it.
TEST_F(PictureFile, WhatIsNoRegularFileIsWrittenInPlace) {
    const std::string fifo = Path("pipe.svg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Its reader, open before the write, so the write never waits for one.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string why;
    EXPECT_TRUE(WritePicture(fifo, "<svg/>", why)) << why;
    char received[16] = {};
    EXPECT_EQ(::read(reader, received, sizeof(received)), 6);
    EXPECT_STREQ(received, "<svg/>");
    ::close(reader);
    struct stat entry {};
    ASSERT_EQ(::lstat(fifo.c_str(), &entry), 0);
    EXPECT_TRUE(S_ISFIFO(entry.st_mode));
}

TEST_F(PictureFile, APictureThatWouldReplaceTheRunIsToldApart) {
    Put(Path("run.jsonl"), "{}\n");
    Put(Path("other.jsonl"), "{}\n");
    ASSERT_EQ(::link(Path("run.jsonl").c_str(), Path("hard.svg").c_str()), 0);
    ASSERT_EQ(::symlink("run.jsonl", Path("soft.svg").c_str()), 0);
    ASSERT_EQ(::symlink("other.jsonl", Path("run-link.jsonl").c_str()), 0);
    const struct {
        std::string run;
        std::string picture;
        bool replaces;
    } cases[] = {
        {Path("run.jsonl"), Path("run.jsonl"), true},
        {"missing.jsonl", "missing.jsonl", true},  // the same name, whether it exists or not
        {Path("run.jsonl"), Path("hard.svg"), true},
        {Path("run.jsonl"), Path("soft.svg"), true},
        {Path("run.jsonl"), Path("../") + m_folder.path().section('/', -1).toStdString() + "/run.jsonl", true},
        {Path("run-link.jsonl"), Path("other.jsonl"), true},
        {Path("run.jsonl"), Path("other.jsonl"), false},
        {Path("run.jsonl"), Path("new.svg"), false},
        {Path("run.jsonl"), "-", false},
        {"-", "-", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PictureReplacesRun(c.run, c.picture), c.replaces) << c.run << " -> " << c.picture;
    }
}

}  // namespace

}  // namespace lagwell
