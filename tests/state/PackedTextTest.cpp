// Packed text reads back exactly as it was given, whatever it holds and wherever its multi-byte
// characters fall against the packer's sixteen-byte windows.

#include "state/PackedText.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

namespace quillary::state {
namespace {

// The packed form worked out one character at a time from the page's own table.
std::optional<std::string> packedByTable(std::string_view text) {
    std::map<std::string, char, std::less<>> bytes;
    for (int b = 0x80; b < 0x100; ++b) {
        bytes[std::string(packing::utf8Of(static_cast<unsigned char>(b)))] = static_cast<char>(b);
    }
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            out += text[i++];
            continue;
        }
        bool found = false;
        for (std::size_t length = 2; length <= 3 && !found; ++length) {
            const auto it = bytes.find(text.substr(i, length));
            if (it != bytes.end()) {
                out += it->second;
                i += length;
                found = true;
            }
        }
        if (!found) {
            return std::nullopt;
        }
    }
    return out;
}

// Characters of the page, and others that keep a text as it is.
const std::vector<std::string> kOnPage = {"a", "Z", " ", "<", "\n", std::string(1, '\0'),
                                          "А", "я", "Ё", "ё", "Ѐ", "џ", "Ґ", "ґ", "«", "»", "—",
                                          "–", "…", "№", "\xc2\xa0", "→", "₽", "✓", "−"};
const std::vector<std::string> kOffPage = {"é", "ѣ", "Ѡ", "σ", "😀", "中", "\xd0", "\xd1\xff",
                                           "\xc0\xaf", "\xed\xa0\x80", "\x80"};

TEST(PackedTextTest, ReadsBackWhatItWasGivenAtEveryAlignment) {
    std::mt19937 random(11);
    int packedTexts = 0;
    for (int i = 0; i < 30000; ++i) {
        std::string text;
        const int length = std::uniform_int_distribution<int>(0, 70)(random);
        const bool withOthers = i % 4 == 0;
        // Long runs of one kind, as prose has, and mixtures.
        const int runOf = i % 3 == 0 ? 1 : 9;
        while (static_cast<int>(text.size()) < length) {
            const bool other = withOthers && std::uniform_int_distribution<int>(0, 15)(random) == 0;
            const auto& pool = other ? kOffPage : kOnPage;
            const std::string& piece =
                pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)];
            for (int r = 0; r < runOf; ++r) {
                text += piece;
            }
        }
        const PackedText kept(text);
        const auto expected = packedByTable(text);
        ASSERT_EQ(kept.str(), text);
        ASSERT_EQ(kept == text, true);
        const bool shouldPack = expected && expected->size() < text.size();
        ASSERT_EQ(kept.isPacked(), shouldPack) << text;
        if (shouldPack) {
            ASSERT_EQ(kept.bytes(), *expected) << text;
            ++packedTexts;
        }
        std::string appended = "x";
        kept.appendTo(appended);
        ASSERT_EQ(appended, "x" + text);
    }
    EXPECT_GT(packedTexts, 10000);
}

TEST(PackedTextTest, EqualTextsAreHeldAlikeAndCompareAsText) {
    const PackedText russian("<p>Сборка «релиза» — готово…</p>");
    EXPECT_TRUE(russian.isPacked());
    EXPECT_EQ(russian.bytes().size(), 32u); // a byte per character
    EXPECT_EQ(russian, PackedText(std::string("<p>Сборка «релиза» — готово…</p>")));
    EXPECT_FALSE(russian == PackedText("<p>Сборка «релиза» — готово.</p>"));
    EXPECT_FALSE(russian == "<p>Сборка «релиза» — готово.</p>");
    // All ASCII gains nothing from packing and stays as it is.
    EXPECT_FALSE(PackedText("<p>build</p>").isPacked());
    EXPECT_EQ(PackedText(""), "");
    EXPECT_TRUE(PackedText("").empty());
    // Text that is not UTF-8 keeps its bytes.
    const std::string broken = "журнал \xd0 конец";
    EXPECT_FALSE(PackedText(broken).isPacked());
    EXPECT_EQ(PackedText(broken).str(), broken);
}

} // namespace
} // namespace quillary::state
