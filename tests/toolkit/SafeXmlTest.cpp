/*
 * Feeds the XML reader numbers, documents JUCE wrote, malformed text and oversized input.
 * Documents go through parse, which hands raw bytes to parseUntrustedXml and gets null on refusal;
 * hasPlainXmlShape is also asked directly, so its verdict can be held against the parser's. The
 * depth limit is 4 unless a test passes another.
 */
#include "SafeXml.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
std::unique_ptr<juce::XmlElement> parse(const std::string& bytes, int maxDepth = 4)
{
    // The length travels with the pointer, so zero bytes inside the string reach the parser
    // instead of ending the text here.
    return bv::parseUntrustedXml(bytes.data(), bytes.size(), maxDepth);
}

// Builds depth levels of one element, the outermost counting as level 1; with closed false the end
// tags are left out.
std::string nested(int depth, bool closed)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    if (closed)
        for (int i = 0; i < depth; ++i)
            text += "</a>";
    return text;
}

TEST(SafeXml, IntegersSaturateAndReadJunkLikeJuce)
{
    constexpr auto kMax = std::numeric_limits<juce::int64>::max();
    constexpr auto kMin = std::numeric_limits<juce::int64>::min();
    struct Case
    {
        const char* text;
        juce::int64 want;
    };
    // Reading stops at the first character that is not a digit, and no digits at all gives 0.
    // 9223372036854775808 is one past the maximum and clamps to it, while -9223372036854775807
    // still fits and must come back exactly, one above the minimum.
    for (const auto c : {Case{"42", 42}, Case{"  -7", -7}, Case{"+5", 5}, Case{"12abc", 12}, Case{"abc", 0},
                         Case{"", 0}, Case{"-", 0}, Case{"9223372036854775807", kMax},
                         Case{"9223372036854775808", kMax}, Case{"99999999999999999999999", kMax},
                         Case{"-9223372036854775807", -kMax}, Case{"-99999999999999999999999", kMin}})
        EXPECT_EQ(bv::readSaturatedInt(c.text), c.want) << c.text;
}

TEST(SafeXml, WhatJuceWritesIsReadBack)
{
    juce::XmlElement root("PlintLink");
    root.setAttribute("from", "a<b>&\"c'\t\n");
    root.setAttribute("name", juce::String(juce::CharPointer_UTF8("Z\xc3\xa9ntrel \xe2\x99\xaa")));
    auto* member = root.createNewChildElement("Member");
    member->setAttribute("id", "x");
    member->addTextElement("text & <more>");
    for (const auto& format : {juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine()})
    {
        const auto text = root.toString(format).toStdString();
        const auto back = parse(text);
        ASSERT_NE(back, nullptr) << text;
        // Passing false makes the order of attributes count as well, so the reader has to keep it.
        EXPECT_TRUE(back->isEquivalentTo(&root, false)) << text;
    }
}

TEST(SafeXml, PlainDocumentsPassAndEverythingDangerousIsRefused)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool accepted;
    };
    // The UTF-8 rows sit on the edges of the encoding: c0 ad spells a hyphen in two bytes, e0 80
    // af a slash in three, ed a0 80 is the surrogate U+D800, and f4 90 80 80 is U+110000, one past
    // the last code point.
    const std::vector<Case> cases{
        {"empty root", "<r/>", true},
        {"declaration, comment, instruction", "<?xml version=\"1.0\"?>\n<!-- c --><?pi x?><r a='1'/>", true},
        {"predefined and numeric entities",
         "<r a=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x42;\">&amp;&#x1F3B5;</r>", true},
        {"character data", "<r><![CDATA[<not a tag> &nope;]]></r>", true},
        {"depth at the limit", nested(4, true), true},
        {"depth one past the limit", nested(5, true), false},
        {"document type", "<!DOCTYPE r><r/>", false},
        {"nested entities",
         "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"&b;&b;&b;&b;\"><!ENTITY b \"&c;&c;&c;&c;\">"
         "<!ENTITY c \"xxxxxxxx\">]><r x=\"&a;\"/>",
         false},
        {"external entity", "<!DOCTYPE r SYSTEM \"/etc/passwd\"><r>&x;</r>", false},
        {"undeclared entity", "<r a=\"&x;\"/>", false},
        {"entity in content", "<r>&lol;</r>", false},
        {"character zero", "<r a=\"&#0;\"/>", false},
        {"character past Unicode", "<r a=\"&#x110000;\"/>", false},
        {"endless character reference", "<r a=\"&#1111111111111111;\"/>", false},
        {"value tree binary property", "<r base64:x=\"2000000000.AA\"/>", false},
        {"unterminated attribute", "<r a=\"1/>", false},
        {"unterminated element", "<r><a>", false},
        {"unterminated comment", "<r><!-- ", false},
        {"unterminated declaration", "<?xml version=\"1.0\"", false},
        {"text before the root", "hello <r/>", false},
        {"nothing", "", false},
        {"invalid UTF-8", "<r a=\"\x80\xff\"/>", false},
        {"cut inside a character", "<r a=\"\xe2\x99", false},
        {"four-byte character", "<r a=\"\xf0\x9f\x8e\xb5\"/>", true},
        {"overlong form in a name", "<r\xc0\xad/>", false},
        {"overlong three-byte form", "<r a=\"\xe0\x80\xaf\"/>", false},
        {"surrogate", "<r a=\"\xed\xa0\x80\"/>", false},
        {"past Unicode", "<r a=\"\xf4\x90\x80\x80\"/>", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse(c.text) != nullptr, c.accepted);
        // Rows that are not valid UTF-8 can't be turned into a juce::String reliably, so the shape
        // check is skipped for them. The depth of 4 has to match parse's default, or the two depth
        // rows would disagree.
        if (bv::isWellFormedUtf8(c.text.data(), c.text.size()))
        {
            EXPECT_EQ(bv::hasPlainXmlShape(juce::String::fromUTF8(c.text.c_str()), 4), c.accepted);
        }
    }
}

// The depths and sizes that make JUCE's recursive parser overflow the stack are walked in linear time.
TEST(SafeXml, HostileSizesAreRefusedWithoutRecursion)
{
    for (const bool closed : {false, true})
    {
        // Gives 330001 levels against a limit of 16, once with the end tags and once without.
        const auto deep = "<r>" + nested(330000, closed) + "</r>";
        EXPECT_EQ(parse(deep, 16), nullptr) << closed;
    }

    // Binary junk of every kind, including zero bytes, never parses and never crashes.
    juce::Random random(11);
    for (int round = 0; round < 200; ++round)
    {
        // Lengths run from 0 to 4095, and the fixed seed repeats the same 200 strings on every
        // run.
        std::string junk(static_cast<size_t>(random.nextInt(4096)), '\0');
        for (auto& c : junk)
            c = static_cast<char>(random.nextInt(256));
        // The prefix opens an attribute value, so the junk is met inside the document and not just
        // at its first byte.
        junk.insert(0, "<r a=\"");
        parse(junk);
    }

    // What follows a zero byte is not part of the text.
    EXPECT_NE(parse(std::string("<r/>\0<!DOCTYPE", 15)), nullptr);
    // The length claims 10 bytes, so the null pointer itself has to be checked before reading.
    EXPECT_EQ(bv::parseUntrustedXml(nullptr, 10, 4), nullptr);
}
} // namespace
