/*
 * Drives DatabaseService through its asynchronous calls and checks both the replies and what is
 * left in the database files. The fixture sends one JSON call at a time and blocks for its reply;
 * exec and select are tied to sqlite:t.db, so a test has to load that database first. Packed
 * batches take another path: Packed builds the bytes, they travel in the call's raw body, and part
 * adds the headers that join several bodies into one transaction. For those, send and reply_of
 * separate sending from waiting, so other calls can be issued while a batch is open.
 */
#include "host/services/database_service.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "service_test_support.hpp"

namespace quelvar::host {
namespace {
using nlohmann::json;
using testing::TempDir;

// GoogleTest builds a new fixture for each TEST_F, so a test starts with its own folder and a
// service with nothing loaded. The member order matters: data reads dir.path and service is built
// from data, and destruction in reverse order ends the service before dir.
class DatabaseServiceTest : public ::testing::Test {
protected:
  TempDir dir;
  std::filesystem::path data = dir.path / "data"; // created by the first load
  DatabaseService service{data};

  HostReply call(const std::string &op, json args) {
    return testing::call_and_wait(service, testing::make_call("HostDatabase", op, std::move(args)));
  }
  // A failed call is recorded with EXPECT because ASSERT returns without a value and cannot be
  // used in a function that returns one. The test therefore goes on with whatever r.json holds.
  // args is copied into the call so that the message can still dump it.
  json ok(const std::string &op, json args) {
    auto r = call(op, args);
    EXPECT_TRUE(r.ok) << op << " " << args.dump() << " -> " << r.text;
    return r.json;
  }
  std::string error(const std::string &op, json args) {
    auto r = call(op, args);
    EXPECT_FALSE(r.ok) << op << " " << args.dump() << " unexpectedly succeeded";
    return r.text;
  }
  // Returns the reply's pair: the rows affected by the whole text, then the connection's last
  // inserted rowid. After one insert into a new table that is [1, 1].
  json exec(const std::string &sql, json values = json::array()) {
    return ok("execute", {{"db", "sqlite:t.db"}, {"query", sql}, {"values", values}});
  }
  json select(const std::string &sql, json values = json::array()) {
    return ok("select", {{"db", "sqlite:t.db"}, {"query", sql}, {"values", values}});
  }
};

TEST_F(DatabaseServiceTest, LoadAcceptsOnlyPlainFileNamesInTheDataFolder) {
  struct Case {
    std::string url;
    bool accepted;
  };
  // Two dots inside a name, as in a..b.db, are accepted; it is the whole name being . or .., or a
  // slash or backslash anywhere in it, that is refused.
  const Case cases[] = {
      {"sqlite:quelvarsuite.db", true},
      {"sqlite:a..b.db", true},
      {"sqlite:../x.db", false},
      {"sqlite:/abs.db", false},
      {"sqlite:a/b.db", false},
      {"sqlite:", false},
      {"sqlite:..", false},
      {"sqlite:.", false},
      {"sqlite:a\\b.db", false},
      {"x.db", false},
      {"file:x.db", false},
      {"", false},
  };
  for (const auto &c : cases) {
    auto r = call("load", {{"url", c.url}});
    EXPECT_EQ(r.ok, c.accepted) << c.url << ": " << r.text;
    if (c.accepted) {
      EXPECT_EQ(r.json, c.url);
      // The prefix sqlite: is 7 characters long, so substr(7) leaves the bare file name to look
      // for in the data folder.
      EXPECT_TRUE(std::filesystem::exists(data / c.url.substr(7))) << c.url;
    }
  }
  // The data folder is dir.path / "data", so following ../x.db would have created the file exactly
  // here.
  EXPECT_FALSE(std::filesystem::exists(dir.path / "x.db"));
  EXPECT_FALSE(std::filesystem::exists("/abs.db"));
  EXPECT_EQ(error("load", json::object()), "HostDatabase.load: argument url must be a string");
}

TEST_F(DatabaseServiceTest, LoadingTwiceKeepsTheSameConnection) {
  ok("load", {{"url", "sqlite:t.db"}});
  // A temporary table lives only on its own connection: still visible after a second load.
  exec("CREATE TEMP TABLE scratch(x)");
  EXPECT_EQ(ok("load", {{"url", "sqlite:t.db"}}), "sqlite:t.db");
  EXPECT_EQ(select("SELECT count(*) AS n FROM scratch"), json::parse(R"([{"n":0}])"));
}

TEST_F(DatabaseServiceTest, ExecuteRunsEveryStatementAndBindsValuesInOrder) {
  ok("load", {{"url", "sqlite:t.db"}});
  // Pragmas the page applies at open must all be accepted (some of them yield a row).
  for (const char *pragma :
       {"PRAGMA journal_mode=WAL", "PRAGMA busy_timeout=30000", "PRAGMA synchronous=NORMAL",
        "PRAGMA cache_size=-64000", "PRAGMA temp_store=MEMORY", "PRAGMA mmap_size=268435456"}) {
    exec(pragma);
  }
  EXPECT_EQ(select("PRAGMA journal_mode")[0]["journal_mode"], "wal");
  // The four values are shared out in order: the first INSERT takes "x" and 1, CREATE INDEX takes
  // none, and the last INSERT takes "y" and 2. Its ?2 and ?1 count within its own share, so a
  // becomes 2 and b becomes "y". The reply is two rows changed and rowid 2.
  EXPECT_EQ(exec("CREATE TABLE t(id INTEGER PRIMARY KEY, a, b);\n"
                 "INSERT INTO t(a, b) VALUES (?, ?);  -- first pair\n"
                 "CREATE INDEX t_a ON t(a);\n"
                 "INSERT INTO t(a, b) VALUES (?2, ?1);",
                 {"x", 1, "y", 2}),
            json::parse("[2, 2]"));
  EXPECT_EQ(select("SELECT a, b FROM t ORDER BY id"),
            json::parse(R"([{"a":"x","b":1},{"a":2,"b":"y"}])"));
  // The first number is the two updated rows; the second is still the rowid of the last insert,
  // which an UPDATE does not move.
  EXPECT_EQ(exec("UPDATE t SET b = 0"), json::parse("[2, 2]"));
  // Statements that change nothing add nothing, even after a change.
  EXPECT_EQ(exec("UPDATE t SET b = 1; SELECT 1; CREATE TABLE u(x)"), json::parse("[2, 2]"));

  struct Case {
    const char *sql;
    json values;
    const char *message;
  };
  // Positions in the messages count from 1. With values 1 and 2 for a single parameter, 1 is used
  // and 2 is left over, and the call fails before its only INSERT runs. 256 is one past the
  // largest byte, so that list cannot become a BLOB.
  const Case mismatches[] = {
      {"INSERT INTO t(a) VALUES (?)", json::array(), "a statement needs 1 values but 0 are left"},
      {"INSERT INTO t(a) VALUES (?)", {1, 2}, "1 values left over after the last statement"},
      {"SELECT 1; SELECT ?", json::array(), "a statement needs 1 values but 0 are left"},
      {"SELECT 1", json::object(), "values must be a list"},
      {"SELECT ?", json::array({json::object()}), "value 1 has an unsupported type (object)"},
      {"SELECT ?", json::array({json::array({1, 256})}),
       "value 1 is a list that is not a byte array"},
  };
  for (const auto &m : mismatches) {
    EXPECT_EQ(error("execute", {{"db", "sqlite:t.db"}, {"query", m.sql}, {"values", m.values}}),
              m.message)
        << m.sql;
  }
  // Nothing of a refused call ran.
  EXPECT_EQ(select("SELECT count(*) AS n FROM t"), json::parse(R"([{"n":2}])"));
}

TEST_F(DatabaseServiceTest, ValuesMapBothWays) {
  ok("load", {{"url", "sqlite:t.db"}});
  // Column x has no declared type, so SQLite stores each value as it was bound and typeof shows
  // the kind the binding chose. A TEXT column would turn 42 into '42' and hide it.
  exec("CREATE TABLE v(id INTEGER PRIMARY KEY, x)");
  struct Case {
    json in;
    const char *stored_type;
    json out;
  };
  // The edge cases are the empty text and the empty list, which must stay text and blob instead of
  // becoming NULL, and the large negative integer, which does not fit in 32 bits. Booleans come
  // back as 1 and 0 because SQLite has no type of its own for them.
  const Case cases[] = {
      {"text ✓", "text", "text ✓"},
      {"", "text", ""},
      {42, "integer", 42},
      {-9007199254740991LL, "integer", -9007199254740991LL},
      {1.5, "real", 1.5},
      {nullptr, "null", nullptr},
      {true, "integer", 1},
      {false, "integer", 0},
      {json::array({0, 1, 254, 255}), "blob", json::array({0, 1, 254, 255})},
      {json::array(), "blob", json::array()},
  };
  for (const auto &c : cases) {
    // r[1] is the last inserted rowid, and id is an alias of the rowid, so the select below finds
    // exactly the row just written.
    const auto r = exec("INSERT INTO v(x) VALUES (?)", json::array({c.in}));
    const auto rows = select("SELECT x, typeof(x) AS t FROM v WHERE id = ?", {r[1]});
    ASSERT_EQ(rows.size(), 1u) << c.in.dump();
    EXPECT_EQ(rows[0]["t"], c.stored_type) << c.in.dump();
    EXPECT_EQ(rows[0]["x"], c.out) << c.in.dump();
    // Number values of different JSON types can compare equal, 42 and 42.0 for example, so the
    // type is checked apart from the value.
    EXPECT_EQ(rows[0]["x"].type(), c.out.type()) << c.in.dump();
  }
}

TEST_F(DatabaseServiceTest, FailuresCarrySqliteOwnText) {
  ok("load", {{"url", "sqlite:t.db"}});
  // The inserted parent row 'a' is what makes the later duplicate insert fail. Table c refers to
  // p, and its failing case depends on foreign keys being turned on for the connection, since
  // SQLite commonly leaves them off by default.
  exec("CREATE TABLE p(id TEXT PRIMARY KEY);"
       "CREATE TABLE c(id TEXT PRIMARY KEY, p_id TEXT REFERENCES p(id));"
       "INSERT INTO p VALUES ('a')");
  struct Case {
    const char *sql;
    const char *message;
  };
  const Case cases[] = {
      {"SELECT * FROM x", "no such table: x"},
      {"INSERT INTO p VALUES ('a')", "UNIQUE constraint failed: p.id"},
      {"INSERT INTO c VALUES ('1', 'missing')", "FOREIGN KEY constraint failed"},
      {"SELEC 1", "near \"SELEC\": syntax error"},
  };
  for (const auto &c : cases) {
    // These calls carry no "values" at all, and the errors still come from SQLite, so leaving the
    // argument out is accepted for statements without parameters.
    EXPECT_EQ(error("execute", {{"db", "sqlite:t.db"}, {"query", c.sql}}), c.message);
  }
  EXPECT_EQ(error("select", {{"db", "sqlite:nope.db"}, {"query", "SELECT 1"}}),
            "database sqlite:nope.db is not loaded");
  // JSON functions are built in, and the page indexes JSON fields with them: an expression
  // index on json_extract must be accepted and used by writes on every connection.
  EXPECT_EQ(select("SELECT json_extract('{\"a\":{\"b\":7}}', '$.a.b') AS v"),
            json::parse(R"([{"v":7}])"));
  exec("CREATE TABLE j(id TEXT PRIMARY KEY, data TEXT)");
  exec("CREATE INDEX idx_j_owner ON j (json_extract(data, '$.owner'))");
  exec("INSERT INTO j VALUES ('1', '{\"owner\":\"a\"}')");
  EXPECT_EQ(select("SELECT id FROM j WHERE json_extract(data, '$.owner') = 'a'"),
            json::parse(R"([{"id":"1"}])"));
}

TEST_F(DatabaseServiceTest, BusyDatabaseReportsDatabaseIsLocked) {
  ok("load", {{"url", "sqlite:t.db"}});
  exec("CREATE TABLE t(x)");
  sqlite3 *other = nullptr;
  ASSERT_EQ(sqlite3_open((data / "t.db").c_str(), &other), SQLITE_OK);
  // The second connection holds its lock until the ROLLBACK, which this thread reaches only after
  // the failed call has been answered. The insert therefore cannot succeed by waiting for the
  // lock.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(error("execute", {{"db", "sqlite:t.db"}, {"query", "INSERT INTO t VALUES (1)"}}),
            "database is locked");
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Rowid 1 shows that the refused insert left no row behind, and the connection is usable again
  // once the lock is gone.
  EXPECT_EQ(exec("INSERT INTO t VALUES (1)"), json::parse("[1, 1]"));
}

TEST_F(DatabaseServiceTest, CallsRunInArrivalOrder) {
  ok("load", {{"url", "sqlite:t.db"}});
  exec("CREATE TABLE log(seq INTEGER)");
  // Fire many calls without waiting; replies come from the database thread.
  constexpr int kCalls = 300;
  // Guards insert_ids, which the callbacks fill on the database thread.
  std::mutex mutex;
  std::vector<std::int64_t> insert_ids;
  std::atomic<int> replies{0};
  for (int i = 0; i < kCalls; ++i) {
    // Calls go in groups of three, two inserts and then a count, so 300 calls make 200 inserts and
    // 100 counts.
    auto call = testing::make_call(
        "HostDatabase", i % 3 == 2 ? "select" : "execute",
        {{"db", "sqlite:t.db"},
         {"query", i % 3 == 2 ? "SELECT count(*) AS n FROM log" : "INSERT INTO log VALUES (?)"},
         {"values", i % 3 == 2 ? json::array() : json::array({i})}});
    service.call(std::move(call), [&, i](HostReply r) {
      std::lock_guard lock(mutex);
      EXPECT_TRUE(r.ok) << r.text;
      // For i = 2 the expected count is 3 / 3 * 2 = 2, and for i = 5 it is 6 / 3 * 2 = 4.
      if (i % 3 == 2) {
        // Every call before this one has landed: two inserts per three calls.
        EXPECT_EQ(r.json[0]["n"], (i + 1) / 3 * 2) << i;
      } else {
        insert_ids.push_back(r.json[1].get<std::int64_t>());
      }
      ++replies;
    });
  }
  // The callbacks refer to this function's local variables, so the test must not go on to its end
  // before all 300 replies are in.
  while (replies < kCalls) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::vector<std::int64_t> expected(insert_ids.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    expected[k] = static_cast<std::int64_t>(k + 1);
  }
  // insert_ids is compared unsorted with 1 to 200, so this checks the order in which the replies
  // came as well as the rowids themselves.
  EXPECT_EQ(insert_ids, expected);
  const auto rows = select("SELECT seq FROM log ORDER BY rowid");
  for (std::size_t k = 1; k < rows.size(); ++k) {
    EXPECT_LT(rows[k - 1]["seq"], rows[k]["seq"]);
  }
}

TEST_F(DatabaseServiceTest, StatementsCannotReachBeyondTheirOwnFile) {
  ok("load", {{"url", "sqlite:t.db"}});
  exec("CREATE TABLE k(x); INSERT INTO k VALUES ('kept')");
  const auto outside = dir.path / "outside.db";
  const auto into = dir.path / "copy.db";
  struct Case {
    std::string sql;
    std::string expected; // SQLite's own text
    json values = json::array();
  };
  const std::string tokenizer = "not authorized to use function: fts3_tokenizer";
  const Case cases[] = {
      {"ATTACH DATABASE '" + outside.string() + "' AS o", "not authorized"},
      {"ATTACH '" + outside.string() + "' AS o; CREATE TABLE o.t(x)", "not authorized"},
      {"VACUUM INTO '" + into.string() + "'", "authorization denied"},
      {"VACUUM", "authorization denied"}, // SQLite vacuums through an attached copy
      {"DETACH DATABASE main", "not authorized"},
      {"PRAGMA writable_schema = ON", "not authorized"},
      {"PRAGMA writable_schema", "not authorized"},
      {"PRAGMA temp_store_directory = '" + dir.path.string() + "'", "not authorized"},
      {"SELECT load_extension('/usr/lib/x86_64-linux-gnu/libsqlite3.so.0')",
       "not authorized to use function: load_extension"},
      {"PRAGMA trusted_schema = OFF", "not authorized"},
      {"PRAGMA cell_size_check = OFF", "not authorized"},
      // A tokenizer's address in the library, and a pointer planted as a tokenizer.
      {"SELECT hex(fts3_tokenizer('simple'))", tokenizer},
      {"SELECT fts3_tokenizer('simple', x'4141414141414141')", tokenizer},
      {"SELECT fts3_tokenizer(?, ?)", tokenizer, json::array({"simple", json::array({65, 65})})},
      {"CREATE TRIGGER IF NOT EXISTS p AFTER INSERT ON k BEGIN SELECT fts3_tokenizer('simple', "
       "x'41'); END; "
       "INSERT INTO k VALUES (1)",
       tokenizer},
      // Even with the pragma's effect, defensive mode keeps the catalogue's text read-only.
      {"UPDATE sqlite_master SET sql = 'CREATE TABLE k(y)' WHERE name = 'k'",
       "table sqlite_master may not be modified"},
  };
  for (const auto &c : cases) {
    // Each text goes through both operations, so neither path can skip the checks. Statements
    // commit on their own, which is why the trigger text says IF NOT EXISTS: a trigger kept from
    // the execute pass must not change the error of the select pass.
    for (const char *op : {"execute", "select"}) {
      EXPECT_EQ(error(op, {{"db", "sqlite:t.db"}, {"query", c.sql}, {"values", c.values}}),
                c.expected)
          << op << ' ' << c.sql;
    }
  }
  // One of the ATTACH texts goes on to create a table in the attached file, which would have put
  // outside.db on disk.
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_FALSE(std::filesystem::exists(into));
  EXPECT_EQ(select("SELECT x FROM k"), json::parse(R"([{"x":"kept"}])"));
  // The raw string uses the delimiter j because its content holds a closing parenthesis followed
  // by a quote, which would end a plain R"( literal early.
  EXPECT_EQ(select("SELECT sql FROM sqlite_master WHERE name = 'k'"),
            json::parse(R"j([{"sql":"CREATE TABLE k(x)"}])j"));
  // What the page does need still works: its own pragmas.
  EXPECT_EQ(select("PRAGMA journal_mode=WAL"), json::parse(R"([{"journal_mode":"wal"}])"));
  exec("PRAGMA busy_timeout=30000; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY");
  // Full-text tables keep their built-in tokenizers.
  exec("CREATE VIRTUAL TABLE f USING fts4(body, tokenize=simple)");
  exec("INSERT INTO f VALUES ('kept words')");
  EXPECT_EQ(select("SELECT body FROM f WHERE f MATCH 'words'"),
            json::parse(R"([{"body":"kept words"}])"));
}

TEST_F(DatabaseServiceTest, BatchWritesEveryRowOrNone) {
  ok("load", {{"url", "sqlite:t.db"}});
  exec("CREATE TABLE t(id TEXT PRIMARY KEY, n INTEGER NOT NULL)");
  auto batch = [&](json rows) {
    return call("execute", {{"db", "sqlite:t.db"},
                            {"query", "INSERT OR REPLACE INTO t (id, n) VALUES (?, ?)"},
                            {"batch", std::move(rows)}});
  };
  auto r = batch(json::parse(R"([["a",1],["b",2],["a",3]])"));
  ASSERT_TRUE(r.ok) << r.text;
  // Three rows were written although two remain: the second "a" replaces the first, and SQLite
  // does not count the row that REPLACE removes.
  EXPECT_EQ(r.json[0], 3);
  EXPECT_EQ(select("SELECT id, n FROM t ORDER BY id"),
            json::parse(R"([{"id":"a","n":3},{"id":"b","n":2}])"));

  struct Case {
    const char *rows;
    const char *expected;
  };
  // Rows are numbered from 1 in the messages. OR REPLACE cannot rescue the null, because n has no
  // default value to put in its place. A row that is not a list, like the bare "d", counts as
  // having 0 values.
  const Case failing[] = {
      // SQLite's own text for the row that fails; the rows before it are undone.
      {R"([["c",1],["d",null],["e",5]])", "NOT NULL constraint failed: t.n"},
      {R"([["c",1],["d"]])", "batch row 2 has 1 values but the statement needs 2"},
      {R"([["c",1],"d"])", "batch row 2 has 0 values but the statement needs 2"},
      {R"({"c":1})", "batch must be a list of value lists"},
  };
  for (const auto &c : failing) {
    auto f = batch(json::parse(c.rows));
    EXPECT_FALSE(f.ok) << c.rows;
    EXPECT_EQ(f.text, c.expected) << c.rows;
    EXPECT_EQ(select("SELECT count(*) AS n FROM t"), json::parse(R"([{"n":2}])")) << c.rows;
  }
  // The batch is empty, so the check for a single statement has to happen even when there is no
  // row to run.
  EXPECT_EQ(error("execute", {{"db", "sqlite:t.db"},
                              {"query", "INSERT INTO t VALUES (?, ?); DELETE FROM t"},
                              {"batch", json::array()}}),
            "a batch runs exactly one statement");
  EXPECT_EQ(select("SELECT count(*) AS n FROM t"), json::parse(R"([{"n":2}])"));

  // Inside the page's own transaction the batch is undone alone and the transaction goes on.
  exec("BEGIN; INSERT INTO t VALUES ('x', 9)");
  EXPECT_FALSE(batch(json::parse(R"([["y",1],["z",null]])")).ok);
  ASSERT_TRUE(batch(json::parse(R"([["w",4]])")).ok);
  // Had the failing batch rolled back the outer transaction, this COMMIT would fail because no
  // transaction would be active.
  exec("COMMIT");
  // x comes from the outer transaction and w from the batch that succeeded; y was a valid row but
  // went with the failing z.
  EXPECT_EQ(select("SELECT id FROM t ORDER BY id"),
            json::parse(R"([{"id":"a"},{"id":"b"},{"id":"w"},{"id":"x"}])"));
}

// Builds a body in the page's packed batch form, value by value.
class Packed {
public:
  // Writes the four marker bytes, the database key, the query and the two counts. The counts are
  // taken as given and not compared with the values added later, which lets the failing cases
  // build bodies whose counts do not match.
  Packed(const std::string &db, const std::string &query, std::uint32_t rows,
         std::uint32_t columns) {
    bytes_ = {'Q', 'V', 'B', '1'};
    span(db);
    span(query);
    u32(rows);
    u32(columns);
  }
  Packed &null() { return tag(0); }
  // The cast to unsigned keeps the two's complement bits, so -1 is written as eight 0xFF bytes.
  Packed &integer(std::int64_t v) {
    tag(1);
    return u64(static_cast<std::uint64_t>(v));
  }
  // Copies the bit pattern of the double; a cast to an integer would turn -2.5 into a whole number
  // and lose the rest.
  Packed &real(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    tag(2);
    return u64(bits);
  }
  Packed &text(const std::string &v) {
    tag(3);
    return span(v);
  }
  Packed &blob(const std::string &v) {
    tag(4);
    return span(v);
  }
  Packed &raw(std::initializer_list<std::uint8_t> b) {
    bytes_.insert(bytes_.end(), b);
    return *this;
  }
  // Returns a copy because the chains in the tests start from a temporary Packed, and a reference
  // into it would dangle once the statement ends.
  std::vector<std::uint8_t> bytes() const { return bytes_; }

private:
  Packed &tag(std::uint8_t t) { return raw({t}); }
  // Writes the lowest byte first whatever the machine's own byte order: 258 becomes 2, 1, 0, 0.
  Packed &u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    return *this;
  }
  Packed &u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    return *this;
  }
  // The length in front is in bytes, not characters, so the "ü" of "Zürich" counts as two in
  // UTF-8.
  Packed &span(const std::string &v) {
    u32(static_cast<std::uint32_t>(v.size()));
    bytes_.insert(bytes_.end(), v.begin(), v.end());
    return *this;
  }
  std::vector<std::uint8_t> bytes_;
};

TEST_F(DatabaseServiceTest, PackedBatchWritesEveryValueKindOrNothing) {
  ok("load", {{"url", "sqlite:t.db"}});
  // The CHECK rejects 13 but lets null through, because a comparison with NULL yields NULL and
  // SQLite treats that as passing. The second row below relies on this.
  exec("CREATE TABLE p(k TEXT PRIMARY KEY, n INTEGER CHECK (n <> 13), r REAL, b BLOB)");
  // The packed bytes go into the call's raw body and the JSON arguments stay an empty object, so
  // the database key and the query are read from the body.
  auto send = [&](const std::vector<std::uint8_t> &body) {
    HostCall c = testing::make_call("HostDatabase", "execute", json::object());
    c.raw = body;
    return testing::call_and_wait(service, std::move(c));
  };
  const std::string query = "INSERT INTO p (k, n, r, b) VALUES (?, ?, ?, ?)";
  // The blob is built with an explicit length because a string made from the bare literal would
  // stop at its leading zero byte. In the second row the empty text and the empty blob must come
  // back as such and not as NULL.
  auto r = send(Packed("sqlite:t.db", query, 2, 4)
                    .text("Zürich \"x\"")
                    .integer(-9007199254740991)
                    .real(-2.5)
                    .blob(std::string("\0\xff", 2))
                    .text("")
                    .null()
                    .null()
                    .blob("")
                    .bytes());
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.json[0], 2);
  EXPECT_EQ(select("SELECT k, n, r, typeof(b) AS t, hex(b) AS h FROM p ORDER BY rowid"),
            json::parse(R"([{"k":"Zürich \"x\"","n":-9007199254740991,"r":-2.5,"t":"blob",
                             "h":"00FF"},{"k":"","n":null,"r":null,"t":"blob","h":""}])"));

  struct Case {
    const char *name;
    std::vector<std::uint8_t> body;
    const char *expected;
  };
  // The byte positions in the messages follow from the layout. Marker 4, key 4 + 11, query 4 + 46
  // and counts 8 put the first value at byte 77. Text "d" takes 1 + 4 + 1 bytes and the integer 1
  // + 8, so the body ends at 92. In the UTF-8 case the characters start after tag and length, at
  // 77 + 5 = 82; there 0xC3 announces a second byte that "(" cannot be. The count case claims
  // 4,000,000 values with one byte left.
  const Case failing[] = {
      // SQLite's own text for the failing row; the row before it is undone with it.
      {"check",
       Packed("sqlite:t.db", query, 2, 4)
           .text("a")
           .integer(1)
           .null()
           .null()
           .text("b")
           .integer(13)
           .null()
           .null()
           .bytes(),
       "CHECK constraint failed: n <> 13"},
      {"columns", Packed("sqlite:t.db", query, 1, 1).text("c").bytes(),
       "batch rows have 1 values but the statement needs 4"},
      {"two statements", Packed("sqlite:t.db", query + "; DELETE FROM p", 0, 4).bytes(),
       "a batch runs exactly one statement"},
      {"not loaded", Packed("sqlite:u.db", query, 0, 4).bytes(),
       "database sqlite:u.db is not loaded"},
      {"magic", std::vector<std::uint8_t>{'Q', 'V', 'B', '2', 0, 0, 0, 0}, "not a packed batch"},
      {"truncated", Packed("sqlite:t.db", query, 1, 4).text("d").integer(1).bytes(),
       "packed batch is truncated at byte 92"},
      {"count", Packed("sqlite:t.db", query, 1000000, 4).null().bytes(),
       "packed batch counts more values than its body holds"},
      {"tag", Packed("sqlite:t.db", query, 1, 4).raw({9}).null().null().null().bytes(),
       "packed batch value has an unknown tag 9"},
      {"utf-8", Packed("sqlite:t.db", query, 1, 4).text("\xc3(").null().null().null().bytes(),
       "packed batch text at byte 82 is not UTF-8"},
      {"trailing", Packed("sqlite:t.db", query, 0, 4).null().bytes(),
       "packed batch has bytes after its last value"},
  };
  for (const auto &c : failing) {
    auto f = send(c.body);
    EXPECT_FALSE(f.ok) << c.name;
    EXPECT_EQ(f.text, c.expected) << c.name;
    EXPECT_EQ(select("SELECT count(*) AS n FROM p"), json::parse(R"([{"n":2}])")) << c.name;
  }
}

// A call sent now, its reply waited for later.
std::future<HostReply> send(Service &service, HostCall call) {
  // The callback shares ownership of the promise, so it stays alive after this function returns
  // and until the reply arrives. The future is taken before the call goes out, while no other
  // thread can touch the promise.
  auto promise = std::make_shared<std::promise<HostReply>>();
  auto reply = promise->get_future();
  service.call(std::move(call), [promise](HostReply r) { promise->set_value(std::move(r)); });
  return reply;
}

// Gives up after 20 seconds with an exception, so a reply that does not come fails the test
// instead of hanging it. get() uses up the future, so each one can be passed here once.
HostReply reply_of(std::future<HostReply> &reply) {
  if (reply.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    throw std::runtime_error("no reply in time");
  }
  return reply.get();
}

// One part of the batch `batch` of `parts` parts, writing (k, n) rows into p.
HostCall part(const std::string &batch, std::size_t parts,
              const std::vector<std::pair<std::string, int>> &rows) {
  // The row count in the header comes from the list, so an empty list gives a well-formed body
  // with zero rows.
  Packed packed("sqlite:t.db", "INSERT OR REPLACE INTO p (k, n) VALUES (?, ?)",
                static_cast<std::uint32_t>(rows.size()), 2);
  for (const auto &[k, n] : rows) {
    packed.text(k).integer(n);
  }
  HostCall c = testing::make_call("HostDatabase", "execute", json::object());
  c.raw = packed.bytes();
  // Each part carries the batch's name and the total number of parts, but not its own position;
  // the order of sending is what tells the parts apart.
  c.headers = {{"batch", batch}, {"parts", std::to_string(parts)}};
  return c;
}

HostCall count_rows() {
  return testing::make_call(
      "HostDatabase", "select",
      {{"db", "sqlite:t.db"}, {"query", "SELECT count(*) AS n FROM p"}, {"values", json::array()}});
}

TEST_F(DatabaseServiceTest, ABatchInPartsCommitsWholeOrNotAtAllAndOthersWaitForIt) {
  ok("load", {{"url", "sqlite:t.db"}});
  exec("CREATE TABLE p(k TEXT PRIMARY KEY, n INTEGER CHECK (n <> 13))");
  using Rows = std::vector<std::pair<std::string, int>>;
  struct Case {
    const char *name;
    std::vector<Rows> parts;
    const char *failure; ///< nullptr: every part is written
  };
  // The first case writes 2 + 1 + 2 = 5 rows but adds four keys, since "a" appears twice. In the
  // other cases at least one part has valid rows that must vanish with the failing part. The empty
  // list in the last case is a marker: the loop below swaps in a body that claims 5 rows of 2
  // values and holds none.
  const Case cases[] = {
      {"every part", {{{"a", 1}, {"b", 2}}, {{"c", 3}}, {{"d", 4}, {"a", 5}}}, nullptr},
      {"the second part fails",
       {{{"e", 1}}, {{"f", 2}, {"g", 13}}, {{"h", 3}}},
       "CHECK constraint failed: n <> 13"},
      {"the last part fails", {{{"i", 1}}, {{"j", 13}}}, "CHECK constraint failed: n <> 13"},
      {"a part is not a packed batch",
       {{{"k", 1}}, {}, {{"l", 1}}},
       "packed batch counts more values than its body holds"},
  };
  int id = 0;
  for (const auto &c : cases) {
    const auto before = select("SELECT count(*) AS n FROM p")[0]["n"].get<int>();
    std::size_t rows = 0;
    std::vector<std::future<HostReply>> replies;
    std::future<HostReply> between;
    // Each case gets a fresh name, b1 to b4, so its parts cannot be taken for those of an earlier
    // batch that was undone.
    const std::string batch = "b" + std::to_string(++id);
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
      HostCall call = part(batch, c.parts.size(), c.parts[i]);
      if (c.parts[i].empty()) {
        // Its key is readable, so it reaches the batch; the rest is not.
        call.raw = Packed("sqlite:t.db", "INSERT INTO p (k, n) VALUES (?, ?)", 5, 2).bytes();
      }
      rows += c.parts[i].size();
      replies.push_back(send(service, std::move(call)));
      // The count is sent after the first part and before the second. Its reply is collected only
      // after the loop, because it waits for the batch to end, and blocking on it here would keep
      // the remaining parts from being sent.
      if (i == 0) {
        between = send(service, count_rows()); // sent while the batch is open
      }
    }
    std::vector<HostReply> answered;
    for (auto &r : replies) {
      answered.push_back(reply_of(r));
    }
    const auto seen = reply_of(between);
    ASSERT_TRUE(seen.ok) << c.name << ": " << seen.text;
    const auto after = select("SELECT count(*) AS n FROM p")[0]["n"].get<int>();
    // The call sent between the parts ran after the batch ended: it saw all of it or none.
    EXPECT_EQ(seen.json[0]["n"], after) << c.name;
    if (c.failure == nullptr) {
      ASSERT_TRUE(answered.back().ok) << c.name << ": " << answered.back().text;
      // The reply to the last part counts the rows of the whole batch, 5 in the first case, and
      // not just the two rows it brought itself.
      EXPECT_EQ(answered.back().json[0], rows) << c.name;
      EXPECT_EQ(after, before + 4) << c.name; // "a" was written twice
    } else {
      // A good reply to an early part does not mean its rows are kept; the outcome of the batch is
      // known only from the last reply.
      EXPECT_TRUE(answered.front().ok) << c.name << ": " << answered.front().text;
      EXPECT_FALSE(answered.back().ok) << c.name;
      // When the second of three parts fails, the third is answered with the same text although
      // its own row is valid, so a caller that reads just the last reply still learns the cause.
      EXPECT_EQ(answered.back().text, c.failure) << c.name;
      EXPECT_EQ(after, before) << c.name;
    }
  }
  // The database takes plain calls and new batches afterwards.
  EXPECT_EQ(exec("INSERT INTO p VALUES ('z', 0)")[0], 1);
  auto single = send(service, part("b9", 1, {{"y", 0}}));
  EXPECT_TRUE(reply_of(single).ok);
}

// Builds its own service instead of using the fixture in order to pass 200 milliseconds, so that
// the abandoned batch is given up well within the 20 seconds reply_of allows.
TEST(DatabaseServicePartsTest, ABatchWhoseNextPartNeverComesIsUndone) {
  TempDir dir;
  DatabaseService service(dir.path / "data", std::chrono::milliseconds(200));
  auto run = [&](HostCall c) {
    auto r = send(service, std::move(c));
    return reply_of(r);
  };
  ASSERT_TRUE(run(testing::make_call("HostDatabase", "load", {{"url", "sqlite:t.db"}})).ok);
  ASSERT_TRUE(run(testing::make_call(
                      "HostDatabase", "execute",
                      {{"db", "sqlite:t.db"}, {"query", "CREATE TABLE p(k TEXT, n INTEGER)"}}))
                  .ok);
  // Announces two parts and sends one. The part itself succeeds, and the batch stays open waiting
  // for the other.
  ASSERT_TRUE(run(part("gone", 2, {{"a", 1}})).ok);
  // Waits for the batch, which is undone when its second part does not come.
  const auto seen = run(count_rows());
  ASSERT_TRUE(seen.ok) << seen.text;
  EXPECT_EQ(seen.json, json::parse(R"([{"n":0}])"));
  // The late part is refused by the name of its batch and does not start a new one, so its row "b"
  // is not written either; the count after it confirms that.
  const auto late = run(part("gone", 2, {{"b", 1}}));
  EXPECT_FALSE(late.ok);
  EXPECT_EQ(late.text, "the batch was undone: its next part did not come");
  EXPECT_EQ(run(count_rows()).json, json::parse(R"([{"n":0}])"));

  // Zero, a word and an empty text are all refused as part counts. The final count of 1 below
  // shows that none of these calls wrote its row "c" and that a new batch still runs.
  for (const char *parts : {"0", "x", ""}) {
    HostCall c = part("bad", 1, {{"c", 1}});
    c.headers["parts"] = parts;
    const auto r = run(std::move(c));
    EXPECT_EQ(r.text, "a batch in parts needs its number of parts") << parts;
  }
  EXPECT_TRUE(run(part("next", 1, {{"d", 1}})).ok);
  EXPECT_EQ(run(count_rows()).json, json::parse(R"([{"n":1}])"));
}

TEST_F(DatabaseServiceTest, LongScriptsRunWithoutCopyingTheRestOfTheText) {
  // Thousands of statements in one text: quadratic copying would take seconds here.
  ok("load", {{"url", "sqlite:t.db"}});
  // One transaction around all inserts keeps the cost of 20,000 separate commits out of the
  // measured time.
  std::string script = "CREATE TABLE t(n); BEGIN;";
  json values = json::array();
  for (int i = 0; i < 20000; ++i) {
    // Each statement is 25 characters, so the text is about 500,000 long. Copying the remainder
    // for each statement would move around 5 GB in total, which is what the time limit is there to
    // catch.
    script += "INSERT INTO t VALUES (?);";
    values.push_back(i);
  }
  script += "COMMIT;";
  // The clock starts after the script and its values are built, so only the call itself is
  // measured.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(exec(script, values)[0], 20000);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(DatabaseServiceTest, CloseThenReuse) {
  ok("load", {{"url", "sqlite:t.db"}});
  ok("load", {{"url", "sqlite:u.db"}});
  exec("CREATE TABLE k(x); INSERT INTO k VALUES ('kept')");
  EXPECT_EQ(ok("close", {{"db", "sqlite:t.db"}}), nullptr);
  EXPECT_EQ(error("select", {{"db", "sqlite:t.db"}, {"query", "SELECT 1"}}),
            "database sqlite:t.db is not loaded");
  // Closing a database that is already closed is an error, unlike loading one twice.
  EXPECT_EQ(error("close", {{"db", "sqlite:t.db"}}), "database sqlite:t.db is not loaded");
  // Closing forgets the connection but keeps the file, so a new load finds the row written before.
  ok("load", {{"url", "sqlite:t.db"}});
  EXPECT_EQ(select("SELECT x FROM k"), json::parse(R"([{"x":"kept"}])"));
  // Closing without a key closes every open database.
  EXPECT_EQ(ok("close", json::object()), nullptr);
  // sqlite:u.db was loaded at the start and left open by the first close, which named only
  // sqlite:t.db; the close without a key ends both.
  EXPECT_FALSE(call("select", {{"db", "sqlite:u.db"}, {"query", "SELECT 1"}}).ok);
  EXPECT_FALSE(call("select", {{"db", "sqlite:t.db"}, {"query", "SELECT 1"}}).ok);
  EXPECT_EQ(error("vacuum", json::object()), "unknown operation HostDatabase.vacuum");
}

} // namespace
} // namespace quelvar::host
