/*
 * Checks that NameTable gives each distinct byte string one number, counted up in order of first
 * Intern, and that View turns the number back into the text. Find only looks, giving -1 for
 * unknown text. The empty text holds number 0 from the start, so the newest name is always size
 * minus one.
 */
#include "model/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace d2s {
namespace {

TEST(NameTable, EmptyTextIsNameZero) {
  NameTable names;
  EXPECT_EQ(names.size(), 1u);
  EXPECT_EQ(names.View(kEmptyName), "");
  EXPECT_EQ(names.Find(""), 0);
  EXPECT_EQ(names.Intern(""), kEmptyName);
  EXPECT_EQ(names.size(), 1u);
}

TEST(NameTable, SameBytesSameNumber) {
  NameTable names;
  const std::string long60(60, 'x');
  // The explicit length keeps the zero byte, so a comparison that stops there would confuse "a\0b"
  // with "a\0c" below. The long names differ only after 60 equal bytes.
  const std::string texts[] = {"emp",  "Emp",  "em",         "emp ",      std::string("a\0b", 3),
                               "\xC8", long60, long60 + "y", long60 + "z"};
  std::vector<NameId> ids;
  for (const std::string& text : texts) {
    EXPECT_EQ(names.Find(text), -1) << text;
    ids.push_back(names.Intern(text));
    EXPECT_EQ(ids.back(), names.size() - 1) << text;
  }
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(names.Intern(texts[i]), ids[i]) << texts[i];
    EXPECT_EQ(names.Find(texts[i]), ids[i]) << texts[i];
    EXPECT_EQ(names.View(ids[i]), texts[i]);
  }
  EXPECT_EQ(names.size(), 1 + std::size(texts));
  EXPECT_EQ(names.Find(long60.substr(0, 50)), -1);
  EXPECT_EQ(names.Find(std::string("a\0c", 3)), -1);
}

// Views stay valid and lookups right while the table grows past many
// blocks and rehashes, with long names among short ones, and after a move.
TEST(NameTable, ViewsStayValidWhileTheTableGrows) {
  NameTable names;
  const std::string huge(100000, 'h');
  const NameId first = names.Intern("first");
  const std::string_view firstView = names.View(first);
  const NameId big = names.Intern(huge);
  const std::string_view bigView = names.View(big);
  std::vector<NameId> ids;
  for (int i = 0; i < 50000; ++i)
    ids.push_back(names.Intern("name" + std::to_string(i) + std::string(i % 97, '_')));
  const NameId late = names.Intern(huge + "!");

  NameTable moved = std::move(names);
  EXPECT_EQ(firstView, "first");
  EXPECT_EQ(bigView, huge);
  EXPECT_EQ(moved.View(late), huge + "!");
  for (int i = 0; i < 50000; ++i) {
    const std::string text = "name" + std::to_string(i) + std::string(i % 97, '_');
    ASSERT_EQ(moved.Find(text), ids[i]) << text;
    ASSERT_EQ(moved.View(ids[i]), text);
  }
  EXPECT_EQ(moved.Intern("first"), first);
  // The empty name, "first", the two huge names and the 50000 numbered ones; interning "first"
  // again added nothing.
  EXPECT_EQ(moved.size(), 50004u);
}

}  // namespace
}  // namespace d2s
