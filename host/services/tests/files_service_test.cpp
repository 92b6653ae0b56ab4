/*
 * Drives the file service through its message interface and checks both the replies and the
 * resulting state on disk. Each test gets a fresh temporary folder holding `local`, which the
 * service may use, and `outside`, which stands for everything else. Requests go through `call`
 * with JSON arguments, or through `write_file` with a raw body and headers, and both wait for the
 * reply. Refusals are checked twice where it matters: by the reply, and by looking past the
 * service at the disk to see that nothing was created, changed or removed.
 */
#include "host/services/files_service.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "service_test_support.hpp"

namespace quelvar::host {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;

// Reads in binary so bytes compare exactly. A file that can't be opened gives an empty string, the
// same as an empty file, so a test that cares about absence must use `fs::exists`.
std::string read_text(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FilesServiceTest : public ::testing::Test {
protected:
  TempDir dir;
  // Members are initialized in declaration order, so `dir` must stay first and `service` last: the
  // paths derive from `dir`, and the service takes `local` and `picked`. Destruction runs in
  // reverse, so the service goes before the folder.
  fs::path local = dir.path / "local";
  fs::path outside = dir.path / "outside";
  // Shared with the service, so a test can add a pick here after the service has been built.
  std::shared_ptr<PickedPaths> picked = std::make_shared<PickedPaths>();
  FilesService service{local, picked, std::make_shared<WorkerPool>(2)};

  // Runs after the members are built, so the service is constructed while `local` does not exist
  // yet.
  void SetUp() override {
    fs::create_directories(local);
    fs::create_directories(outside);
  }
  HostReply call(const std::string &op, json args) {
    return testing::call_and_wait(service, testing::make_call("HostFiles", op, std::move(args)));
  }
  // The file's bytes travel as the raw body, while path and options travel as headers. `options`
  // is JSON text, and the default `{}` asks for a plain replacing write.
  HostReply write_file(const std::string &path, const std::string &bytes,
                       const std::string &options = "{}") {
    auto c = testing::make_call("HostFiles", "write_file");
    c.raw.assign(bytes.begin(), bytes.end());
    // The page sends encodeURIComponent(path).
    char *encoded = g_uri_escape_string(path.c_str(), nullptr, FALSE);
    // With no extra characters allowed and UTF-8 not allowed through, slashes and non-ASCII bytes
    // are escaped too: `/a #1` becomes `%2Fa%20%231`. The header copies the text, so the GLib
    // buffer can be freed right after.
    c.headers["path"] = encoded;
    g_free(encoded);
    c.headers["options"] = options;
    return testing::call_and_wait(service, std::move(c));
  }
};

// The steps build on each other: the file written first is read, listed, copied and finally
// removed with its folder, so reordering them changes what later expectations see.
TEST_F(FilesServiceTest, WriteReadAndManageFilesInTheLocalDataFolder) {
  const fs::path attachments = local / "attachments";
  ASSERT_TRUE(call("mkdir", {{"path", attachments.string()}}).ok);
  // A second plain mkdir fails (the page ignores it); a recursive one does not.
  EXPECT_NE(call("mkdir", {{"path", attachments.string()}}).text.find("File exists"),
            std::string::npos);
  // Neither `a` nor `a/b` exists yet, so this passes only if the missing parent is created as
  // well.
  EXPECT_TRUE(
      call("mkdir", {{"path", (attachments / "a/b").string()}, {"options", {{"recursive", true}}}})
          .ok);

  // The name mixes a non-ASCII letter, spaces, `#` and `%`, each of which would come out wrong if
  // the path header were decoded badly or twice.
  const fs::path file = attachments / "naïve name #1%.pdf";
  // The explicit length keeps the bytes after the NUL: four for `%PDF`, then 0x00, 0x01 and 0xff
  // make 7. Without it the string would end after `%PDF`.
  const std::string bytes("%PDF\0\x01\xff", 7);
  ASSERT_TRUE(write_file(file.string(), bytes).ok);
  EXPECT_EQ(read_text(file), bytes);
  ASSERT_TRUE(write_file(file.string(), "more", R"({"append":true})").ok);
  EXPECT_EQ(read_text(file), bytes + "more");
  ASSERT_TRUE(write_file(file.string(), "new").ok); // replaced, not appended

  const auto read = call("read_file", {{"path", file.string()}});
  ASSERT_TRUE(read.ok) << read.text;
  EXPECT_EQ(read.kind, HostReply::Kind::Bytes);
  // The file held 7 + 4 = 11 bytes before the last write, so an exact match with `new` also shows
  // that no old tail was left behind.
  EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), "new");
  EXPECT_EQ(call("read_text_file", {{"path", file.string()}}).json, "new");

  EXPECT_EQ(call("exists", {{"path", file.string()}}).json, true);
  // A missing file inside the allowed folder is an ordinary `false`, unlike a path outside it,
  // which gets an error text.
  EXPECT_EQ(call("exists", {{"path", (attachments / "nope").string()}}).json, false);
  const auto stat = call("stat", {{"path", file.string()}}).json;
  EXPECT_EQ(stat["size"], 3);
  EXPECT_EQ(stat["isFile"], true);
  const auto entries = call("read_dir", {{"path", attachments.string()}}).json;
  // The two entries are the file and folder `a`. `a/b` is not counted, because the listing covers
  // one level only.
  EXPECT_EQ(entries.size(), 2u);

  ASSERT_TRUE(
      call("copy_file", {{"fromPath", file.string()}, {"toPath", (local / "c").string()}}).ok);
  ASSERT_TRUE(
      call("rename", {{"oldPath", (local / "c").string()}, {"newPath", (local / "d").string()}})
          .ok);
  EXPECT_EQ(read_text(local / "d"), "new");

  // Must come before the recursive remove below, while the folder still has content to protect.
  EXPECT_FALSE(call("remove", {{"path", attachments.string()}}).ok); // not empty
  EXPECT_NE(call("remove", {{"path", (local / "gone").string()}}).text.find("No such file"),
            std::string::npos);
  ASSERT_TRUE(
      call("remove", {{"path", attachments.string()}, {"options", {{"recursive", true}}}}).ok);
  EXPECT_FALSE(fs::exists(attachments));
  // The file is gone by now, yet the reply is about the operation and not about a missing path.
  EXPECT_EQ(call("open", {{"path", file.string()}}).text,
            "HostFiles.open is not available on this platform");
}

TEST_F(FilesServiceTest, PathsOutsideTheScopeAreRefused) {
  // The temporary stream closes at the end of the statement, so the content is on disk before any
  // request runs.
  std::ofstream(outside / "secret") << "s";
  fs::create_symlink(outside, local / "link");
  // Shares its leading characters with the allowed folder: `/t/local-evil` starts with `/t/local`.
  // A plain string prefix check would let it in; the comparison has to respect path components.
  const std::string sibling = local.string() + "-evil";
  fs::create_directories(sibling);

  // In order: climbing out with `..`, passing through a linked folder, the look-alike sibling, a
  // direct path outside, a system file, and a relative path that has no fixed base.
  const std::string escapes[] = {
      (local / ".." / "outside" / "secret").string(),
      (local / "link" / "secret").string(),
      sibling + "/x",
      (outside / "secret").string(),
      "/etc/passwd",
      "relative.txt",
  };
  for (const auto &path : escapes) {
    // The reply repeats the path as it was sent, not a resolved form, so `relative.txt` must come
    // back as `relative.txt`.
    const std::string expected = "path not allowed: " + path;
    EXPECT_EQ(write_file(path, "x").text, "HostFiles.write_file: " + expected);
    EXPECT_EQ(call("read_file", {{"path", path}}).text, "HostFiles.read_file: " + expected);
    EXPECT_EQ(call("exists", {{"path", path}}).text, "HostFiles.exists: " + expected);
    EXPECT_EQ(call("mkdir", {{"path", path}}).text, "HostFiles.mkdir: " + expected);
    EXPECT_EQ(call("remove", {{"path", path}, {"options", {{"recursive", true}}}}).text,
              "HostFiles.remove: " + expected);
  }
  // Three of the spellings above lead to this file, and each was tried with a write and a
  // recursive remove.
  EXPECT_EQ(read_text(outside / "secret"), "s");
  EXPECT_FALSE(fs::exists(dir.path / "x"));
  // The destination is allowed here, so the refusal has to come from checking the source as well.
  EXPECT_FALSE(call("copy_file", {{"fromPath", (outside / "secret").string()},
                                  {"toPath", (local / "stolen").string()}})
                   .ok);
  EXPECT_FALSE(fs::exists(local / "stolen"));
  // `%zz` is not a hex escape, so decoding fails before there is a path to check. The expected
  // text therefore names the header and carries no operation prefix.
  auto bad = testing::make_call("HostFiles", "write_file");
  bad.headers["path"] = "%zz";
  EXPECT_EQ(testing::call_and_wait(service, std::move(bad)).text,
            "malformed percent-encoding in the path header");
}

// Tries each kind of link as source, destination and plain target. The link to `inside` matters
// because its target is allowed: the refusal must rest on the name being a link, not on where it
// leads.
TEST_F(FilesServiceTest, LinksAtTheFinalNameAreRefusedAndNeverFollowed) {
  std::ofstream(outside / "secret") << "s";
  std::ofstream(local / "inside") << "i";
  fs::create_directories(local / "dir");
  // Links inside the data folder: dangling to outside, to an outside file, to an inside file,
  // to an outside folder.
  fs::create_symlink(outside / "new-file", local / "dangling");
  fs::create_symlink(outside / "secret", local / "to-secret");
  fs::create_symlink(local / "inside", local / "to-inside");
  fs::create_symlink(outside, local / "to-outside-dir");
  const std::string links[] = {"dangling", "to-secret", "to-inside", "to-outside-dir"};
  for (const auto &name : links) {
    const std::string link = (local / name).string();
    const std::string refused = link + ": refused: the path is a symbolic link";
    struct Case {
      const char *op;
      json args;
    };
    // Two-path operations appear once with the link on each side, so a check of only one argument
    // would be caught. The other side is always a valid path within `local`.
    const Case cases[] = {
        {"copy_file", {{"fromPath", (local / "inside").string()}, {"toPath", link}}},
        {"copy_file", {{"fromPath", link}, {"toPath", (local / "copy").string()}}},
        {"rename", {{"oldPath", (local / "inside").string()}, {"newPath", link}}},
        {"rename", {{"oldPath", link}, {"newPath", (local / "moved").string()}}},
        {"remove", {{"path", link}}},
        {"remove", {{"path", link}, {"options", {{"recursive", true}}}}},
        {"write_text_file", {{"path", link}, {"data", "x"}}},
        {"read_dir", {{"path", link}}},
    };
    for (const auto &c : cases) {
      const auto r = call(c.op, c.args);
      EXPECT_FALSE(r.ok) << c.op << " " << c.args.dump();
      // Wording differs between operations, so only the link's name is required in the error.
      EXPECT_NE(r.text.find(name), std::string::npos) << c.op << ": " << r.text;
    }
    EXPECT_EQ(write_file(link, "x").text, "HostFiles.write_file: " + refused);
    EXPECT_FALSE(call("read_file", {{"path", link}}).ok) << name;
    EXPECT_FALSE(call("mkdir", {{"path", link}}).ok) << name;
    // Still being a link shows that no refused call removed it, moved it or put a regular file in
    // its place.
    EXPECT_TRUE(fs::is_symlink(local / name)) << name;
    // Described as a link, never by its target.
    EXPECT_EQ(call("exists", {{"path", link}}).json, true);
    EXPECT_EQ(call("stat", {{"path", link}}).json["isSymlink"], true);
  }
  // Writing through `dangling` would have created this file, since opening a dangling link for
  // creation makes its target.
  EXPECT_FALSE(fs::exists(outside / "new-file"));
  EXPECT_EQ(read_text(outside / "secret"), "s");
  EXPECT_EQ(read_text(local / "inside"), "i");
  EXPECT_FALSE(fs::exists(local / "copy"));
  EXPECT_FALSE(fs::exists(local / "moved"));

  // A recursive remove takes links inside the tree away as links and leaves their targets.
  fs::create_symlink(outside, local / "dir" / "out");
  ASSERT_TRUE(
      call("remove", {{"path", (local / "dir").string()}, {"options", {{"recursive", true}}}}).ok);
  EXPECT_FALSE(fs::exists(local / "dir"));
  EXPECT_EQ(read_text(outside / "secret"), "s");
  // A recursive mkdir does not pass through a link either.
  EXPECT_FALSE(call("mkdir", {{"path", (local / "to-outside-dir" / "x").string()},
                              {"options", {{"recursive", true}}}})
                   .ok);
  EXPECT_FALSE(fs::exists(outside / "x"));
}

TEST_F(FilesServiceTest, APathPickedInTheSaveDialogIsWritableButNothingElse) {
  const fs::path report = outside / "report.pdf";
  // Stands in for the dialog. The file does not exist yet, so a pick must also permit creating it.
  picked->add(report);
  ASSERT_TRUE(write_file(report.string(), "pdf").ok);
  EXPECT_EQ(read_text(report), "pdf");
  // Spelled differently, still the same file.
  EXPECT_TRUE(write_file((outside / "." / "report.pdf").string(), "pdf2").ok);
  // Only write_file gets the picked path; and only that exact file.
  EXPECT_FALSE(call("read_file", {{"path", report.string()}}).ok);
  // The file exists at this point, so these refusals can't be explained by a missing file.
  EXPECT_FALSE(call("remove", {{"path", report.string()}}).ok);
  EXPECT_FALSE(write_file((outside / "other.pdf").string(), "x").ok);
  // A link planted at the picked name after the pick is resolved and refused.
  fs::remove(report);
  // The target lies outside `local` and was not picked. It doesn't exist either, so a followed
  // link would show up as a newly created `elsewhere`.
  fs::create_symlink(dir.path / "elsewhere", report);
  EXPECT_FALSE(write_file(report.string(), "x").ok);
  EXPECT_FALSE(fs::exists(dir.path / "elsewhere"));
}

} // namespace
} // namespace quelvar::host
