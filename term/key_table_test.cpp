/*
 * Pins down how keys compare and how a table finds them. Key strings are turned into keys first,
 * then bytes and scan codes of equal number are held apart, then decoded terminal input is matched
 * against the same Key values, and last a KeyTable is searched with them. The table test rests on
 * the earlier rules, since a slot whose string spells no key must stay unfindable. The tests share
 * no state.
 */
#include "term/key_table.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "term/keys.h"

namespace tkw::term {
namespace {

using namespace std::string_view_literals;

TEST(Key, KeyStringsSpellOneByteOrAnExtendedKey) {
  struct Case {
    std::string_view text;
    Key want;
  };
  // The sv suffix takes the length from the literal, so the zero bytes count; read as a C string,
  // "\0P" would end before its first character.
  for (const Case& c : {Case{"\x01"sv, Key::Char(1)}, Case{"P"sv, Key::Char('P')}, Case{"\xFF"sv, Key::Char(255)},
                        Case{"\0P"sv, Key::Extended(80)}, Case{"\0\0"sv, Key::Extended(0)},
                        Case{"\0\xFF"sv, Key::Extended(255)},
                        // Nothing else is a key: such a slot is empty.
                        Case{""sv, Key()}, Case{"\0"sv, Key()}, Case{"P\0"sv, Key()}, Case{"ab"sv, Key()},
                        Case{"\0PP"sv, Key()}}) {
    EXPECT_EQ(Key::OfKeyString(c.text), c.want) << std::string(c.text).size() << " bytes";
  }
}

TEST(Key, AByteAndTheScanCodeOfTheSameNumberAreTwoKeys) {
  // The Down key's scan code is the letter P; NUL and an extended 0 differ too.
  for (const int n : {0, 80, 255}) {
    const Key ch = Key::Char(static_cast<uint8_t>(n));
    const Key ext = Key::Extended(static_cast<uint8_t>(n));
    EXPECT_NE(ch, ext) << n;
    EXPECT_NE(ch, Key()) << n;
    EXPECT_NE(ext, Key()) << n;
    EXPECT_TRUE(ch.Is(static_cast<uint8_t>(n)));
    EXPECT_FALSE(ext.Is(static_cast<uint8_t>(n)));
    EXPECT_EQ(ch.code(), n);
    EXPECT_EQ(ext.code(), n);
    EXPECT_FALSE(ch.extended());
    EXPECT_TRUE(ext.extended());
    EXPECT_TRUE(ch.plain());
    EXPECT_FALSE(ext.plain());
    // KeyTable subscripts an array of Key::kCount entries with Index() and does no range check of
    // its own.
    EXPECT_LT(ext.Index(), Key::kCount);
  }
  EXPECT_TRUE(Key().none());
  EXPECT_FALSE(Key().extended());
  EXPECT_FALSE(Key().plain());
  EXPECT_FALSE(Key().Is(0));
}

TEST(Key, OnlyKeysOfTheReaderAreKeys) {
  // One number as a scan code and as a byte, then the two reports, which
  // carry no key.
  struct Case {
    std::string_view bytes;
    EventKind what;
    Key key;
  };
  for (const Case& c : {Case{"\x1b[A"sv, EventKind::kKey, Key::Extended(72)},
                        Case{"H"sv, EventKind::kKey, Key::Char(72)},
                        Case{"\x1b[<0;1;1M"sv, EventKind::kMouseReport, Key()},
                        Case{"\x1b[1;1R"sv, EventKind::kCursorReport, Key()}}) {
    // A fresh event for each case keeps the key of an earlier one from showing up in a report.
    KeyEvent event;
    size_t used = 0;
    ASSERT_EQ(DecodeKey(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
                        DecodeOptions{.cursor_reports = true}, &event, &used),
              Match::kComplete);
    EXPECT_EQ(event.what, c.what);
    EXPECT_EQ(event.key, c.key);
  }
}

TEST(KeyTable, TheFirstSlotOfAKeyWinsAndEmptySlotsNeverMatch) {
  // Slots 2 and 4 both spell Extended(80), so Find gives 3, never 5. Slots 0, 1 and 7 spell no
  // key: they take up a place but are not indexed, which is why Char(0) finds nothing despite the
  // "\0" slot.
  const KeyTable<int> table = {{""sv, 1},    {"\0"sv, 2},    {"\0P"sv, 3},      {"P"sv, 4},
                               {"\0P"sv, 5}, {"\xFF"sv, 6}, {"\0\xFF"sv, 7}, {"toolong"sv, 8}};
  ASSERT_EQ(table.slots().size(), 8u);  // every slot kept, in order, empty ones too
  EXPECT_TRUE(table.slots()[0].key.none());
  EXPECT_EQ(table.slots()[4].key, Key::Extended(80));
  struct Case {
    Key key;
    int want;  // 0: no slot
  };
  for (const Case& c : {Case{Key::Extended(80), 3}, Case{Key::Char('P'), 4}, Case{Key::Char(255), 6},
                        Case{Key::Extended(255), 7}, Case{Key::Char(0), 0}, Case{Key::Extended(0), 0},
                        Case{Key::Char('p'), 0}, Case{Key(), 0}}) {
    const int* got = table.Find(c.key);
    // Null can stand as 0 here because no slot holds the value 0.
    EXPECT_EQ(got ? *got : 0, c.want) << int{c.key.code()} << (c.key.extended() ? " ext" : "");
  }
}

}  // namespace
}  // namespace tkw::term
