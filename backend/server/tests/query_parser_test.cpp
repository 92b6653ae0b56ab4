/*
 * Checks that select lists, filters, ordering, paging and preferences in a REST query are parsed
 * into the right structures. The two render functions flatten a parsed tree into a short string,
 * so a table row can state a whole nested result as text. Parsers return a variant, and each test
 * checks which alternative it holds before reading it.
 */
#include "rest/query_parser.hpp"
#include "rest/rest_request.hpp"

#include <gtest/gtest.h>

using namespace quelvar::gateway;

namespace {

// Renders a select tree compactly: alias:name!hint!inner(children)
std::string render(const std::vector<SelectItem> &items) {
  std::string out;
  for (const auto &i : items) {
    // Runs before the star branch, so a star after another item is separated by a comma as well.
    if (!out.empty())
      out += ",";
    if (i.kind == SelectItem::Kind::star) {
      out += "*";
      continue;
    }
    if (!i.alias.empty())
      out += i.alias + ":";
    out += i.name;
    if (!i.hint.empty())
      out += "!" + i.hint;
    if (i.inner)
      out += "!inner";
    // The brackets come from the kind, not from the children, so an embed without children still
    // differs from a plain column.
    if (i.kind == SelectItem::Kind::embed)
      out += "(" + render(i.children) + ")";
  }
  return out;
}

// Operators print as their enumerator's number, for example 0 for eq, 7 for ilike and 9 for in.
// Reordering FilterOp therefore changes the expected strings below.
std::string render(const FilterNode &n) {
  if (n.kind == FilterNode::Kind::leaf) {
    const auto &c = n.condition;
    std::string v = c.value;
    // An in condition keeps its values in list, not in value. Wrapping each one in angle brackets
    // shows where it ends: <a><b,c> is two values, although the second contains a comma.
    if (c.op == FilterOp::in) {
      v = "[";
      for (const auto &x : c.list)
        v += "<" + x + ">";
      v += "]";
    }
    return std::string(c.negated ? "!" : "") + c.column + "#" +
           std::to_string(static_cast<int>(c.op)) + "=" + v;
  }
  std::string out =
      std::string(n.negated ? "!" : "") + (n.kind == FilterNode::Kind::any ? "or(" : "and(");
  for (std::size_t i = 0; i < n.children.size(); ++i)
    out += (i ? "," : "") + render(n.children[i]);
  return out + ")";
}

} // namespace

TEST(QueryParser, SelectListsParseIntoTrees) {
  struct Case {
    const char *text;
    const char *want; // "" means a parse error
  } cases[] = {
      {"*", "*"},
      {"", "*"},
      {"id,name", "id,name"},
      {"id,artists(name)", "id,artists(name)"},
      {"id,band:artists!inner(name,id)", "id,band:artists!inner(name,id)"},
      {"*,tours!tours_artist_id_fkey(*,tour_dates(id))",
       "*,tours!tours_artist_id_fkey(*,tour_dates(id))"},
      {"\"odd name\"", "odd name"},
      {"id,(", ""},
      {"id,,name", ""},
      {"id::text", ""},
      {"data->a", ""},
      {"name!inner", ""},
      {"a(b(c(d(e(f(g(h(i(j))))))))))", ""},
  };
  // An empty select text is valid and means all columns; it is the empty want that marks an
  // expected error.
  for (const auto &c : cases) {
    auto parsed = parse_select(c.text);
    if (*c.want == '\0') {
      EXPECT_TRUE(std::holds_alternative<ParseError>(parsed)) << c.text;
    } else {
      // Stops the test here, since std::get on the wrong alternative would throw.
      ASSERT_TRUE(std::holds_alternative<std::vector<SelectItem>>(parsed)) << c.text;
      EXPECT_EQ(render(std::get<std::vector<SelectItem>>(parsed)), c.want) << c.text;
    }
  }
}

TEST(QueryParser, ConditionsAndLogicTrees) {
  struct Case {
    const char *key;
    const char *value;
    const char *want; // "" means a parse error
  } cases[] = {
      {"status", "eq.confirmed", "and(status#0=confirmed)"},
      {"status", "not.eq.x", "and(!status#0=x)"},
      {"name", "ilike.*tour*", "and(name#7=%tour%)"},
      {"notes", "is.null", "and(notes#8=null)"},
      {"id", "in.(a,\"b,c\",\"d\\\"e\")", "and(id#9=[<a><b,c><d\"e>])"},
      {"id", "in.()", "and(id#9=[])"},
      {"x", "eq.", "and(x#0=)"},
      {"x", "eq.a.b.c", "and(x#0=a.b.c)"},
      {"or", "(a.eq.1,and(b.gt.2,c.is.true))", "and(or(a#0=1,and(b#2=2,c#8=true)))"},
      {"not.or", "(a.eq.1,b.neq.2)", "and(!or(a#0=1,b#1=2))"},
      {"or", "(a.eq.\"x,y\")", "and(or(a#0=x,y))"},
      {"status", "bogus.x", ""},
      {"status", "eq", ""},
      {"notes", "is.maybe", ""},
      {"id", "in.a,b", ""},
      {"or", "(a.eq.1", ""},
      {"or", "()", ""},
      {"or", "(a)", ""},
      {"artists.name", "eq.x", ""},
  };
  // Conditions go through the whole request parser, which puts them under a root group, hence the
  // outer and(...) in each result. Only the first dot after the operator's name separates it from
  // the value, so eq.a.b.c compares with a.b.c. For ilike, * becomes %. An empty in list is
  // accepted, but one without brackets is not.
  for (const auto &c : cases) {
    std::string query = std::string(c.key) + "=" + c.value;
    auto parsed = parse_rest_request(query, {});
    if (*c.want == '\0') {
      EXPECT_TRUE(std::holds_alternative<ParseError>(parsed)) << query;
    } else {
      ASSERT_TRUE(std::holds_alternative<RestRequest>(parsed)) << query;
      EXPECT_EQ(render(std::get<RestRequest>(parsed).where), c.want) << query;
    }
  }
}

TEST(QueryParser, OrderLimitRangeAndPreferences) {
  // The header strings are, in order, the preferences, the range and the accepted type.
  // Preferences are split at commas, with or without a space after them.
  auto parsed = parse_rest_request(
      "order=date.desc.nullslast,name&limit=5&offset=10",
      RestHeaders{"return=representation, count=exact,resolution=ignore-duplicates", "",
                  "application/vnd.pgrst.object+json"});
  ASSERT_TRUE(std::holds_alternative<RestRequest>(parsed));
  const auto &r = std::get<RestRequest>(parsed);
  ASSERT_EQ(r.order.size(), 2u);
  EXPECT_TRUE(r.order[0].descending);
  EXPECT_EQ(r.order[0].nulls_first, std::optional<bool>(false));
  EXPECT_FALSE(r.order[1].descending);
  EXPECT_EQ(r.limit, std::optional<std::size_t>(5));
  EXPECT_EQ(r.offset, 10u);
  EXPECT_TRUE(r.want_representation);
  EXPECT_TRUE(r.want_count);
  EXPECT_TRUE(r.single_object);
  EXPECT_EQ(r.resolution, RestRequest::Resolution::ignore);

  // Both ends of a range are included, so the limit is last - first + 1: 0-9 gives 10 and
  // items=2-3 gives offset 2, limit 2. An open end such as 5- sets no limit.
  struct RangeCase {
    const char *range;
    std::size_t offset;
    std::optional<std::size_t> limit;
    bool ok;
  } ranges[] = {{"0-9", 0, 10, true},
                {"5-", 5, std::nullopt, true},
                {"9-0", 0, {}, false},
                {"x-1", 0, {}, false},
                {"items=2-3", 2, 2, true}};
  for (const auto &c : ranges) {
    auto p = parse_rest_request("", RestHeaders{"", c.range, ""});
    ASSERT_EQ(std::holds_alternative<RestRequest>(p), c.ok) << c.range;
    // A refused range holds no RestRequest, so its offset and limit in the table are placeholders.
    if (!c.ok)
      continue;
    EXPECT_EQ(std::get<RestRequest>(p).offset, c.offset) << c.range;
    EXPECT_EQ(std::get<RestRequest>(p).limit, c.limit) << c.range;
  }
  // Numbers must parse to their end: 1e3 is refused, not read as 1.
  for (const char *bad : {"limit=-1", "limit=abc", "offset=1e3", "order=name.sideways"})
    EXPECT_TRUE(std::holds_alternative<ParseError>(parse_rest_request(bad, {}))) << bad;
}
