/*
 * Turns text of unknown origin into an XML tree or an integer. parseUntrustedXml sends the bytes
 * through a fixed chain: size check, zero-terminated copy, UTF-8 validation, conversion to a
 * string, shape check and last the JUCE parser, giving null as soon as one stage refuses. The
 * shape check moves one cursor forward over the string and builds no tree; its consuming helpers
 * leave the cursor just past what they accepted. readSaturatedInt stands apart from that chain and
 * shares no state with it.
 */
#include "SafeXml.h"

#include <cstring>
#include <limits>
#include <vector>

namespace bv
{
namespace
{
// JUCE's XML parser recurses once per nesting level and expands entities from a document type
// definition, so a hostile text could exhaust the stack or memory. This walks the text iteratively and
// accepts only a plain subset that the parser reads the same way: no DTD, only the predefined and
// numeric entities, and a bounded depth. Everything JUCE itself writes passes.
class XmlShapeCheck
{
public:
    // The cursor points into the caller's string, so that string must outlive the checker and stay
    // unchanged.
    XmlShapeCheck(const juce::String& text, int depthLimit) : p(text.getCharPointer()), maxDepth(depthLimit)
    {
    }

    // The outer loop takes one start tag per pass, the inner one walks content until the next
    // child. A counter of open elements replaces recursion, so nesting costs no stack. One object
    // is good for one run, since the cursor is not rewound.
    bool run()
    {
        skipSpace();
        if (startsWith("<?xml") && !skipPast("?>"))
            return false;
        // Catches only a definition directly at the cursor. One that follows white space or a
        // comment is refused later by startTag, because '!' cannot begin a name.
        if (startsWith("<!DOCTYPE"))
            return false;
        for (;;)
        {
            skipSpace();
            if (startsWith("<!--"))
            {
                if (!skipPast("-->"))
                    return false;
            }
            else if (startsWith("<?"))
            {
                if (!skipPast("?>"))
                    return false;
            }
            else
                break;
        }
        if (*p != '<')
            return false;

        int depth = 0;
        for (;;)
        {
            bool hasContent = false;
            // The cursor is on '<' here, by the test above on the first pass and by the break
            // below on later ones; startTag steps over it unchecked.
            if (!startTag(hasContent))
                return false;
            if (!hasContent)
            {
                // An empty child leaves depth as it was, so the walk goes on in its parent's
                // content. With maxDepth 2, the third open element of "<a><b><c>" makes depth 3
                // and is refused.
                if (depth == 0)
                    return true; // the root was an empty element
            }
            else if (++depth > maxDepth)
                return false;

            // Content up to the next child start tag, closing tags moving back up.
            for (;;)
            {
                // The text ended while an element was still open.
                const auto c = *p;
                if (c == 0)
                    return false;
                if (c == '<')
                {
                    if (startsWith("<!--"))
                    {
                        if (!skipPast("-->"))
                            return false;
                        continue;
                    }
                    // Skipped as raw text before the tests below, so that '<' and '&' inside the
                    // section are not taken for markup. The 9 is the length of the opener.
                    if (startsWith("<![CDATA["))
                    {
                        p += 9;
                        if (!skipPast("]]>"))
                            return false;
                        continue;
                    }
                    // Looking one ahead stays inside the text: the current character is '<', so
                    // the next is at worst the terminator.
                    if (p[1] == '/')
                    {
                        // The closing name is not compared with the opening one; only the count of
                        // open elements matters. Once it is back at zero, whatever follows the
                        // root is left unread.
                        const int close = p.indexOf(static_cast<juce::juce_wchar>('>'));
                        if (close < 0)
                            return false;
                        p += close + 1;
                        if (--depth == 0)
                            return true;
                        continue;
                    }
                    // Leaves the cursor on '<' for startTag. Other markup inside an element, such
                    // as "<?", is refused.
                    if (isNameChar(p[1]))
                        break;
                    return false;
                }
                if (c == '&')
                {
                    if (!entity())
                        return false;
                    continue;
                }
                ++p;
            }
        }
    }

private:
    juce::String::CharPointerType p;
    const int maxDepth;

    // The parser's own set of identifier characters.
    static bool isNameChar(juce::juce_wchar c)
    {
        // Zero fails each of these tests, so loops over name characters stop at the end of the
        // text.
        if (c < 128)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                   c == '-' || c == ':' || c == '.';
        return c >= 160 && juce::CharacterFunctions::isLetterOrDigit(c);
    }

    void skipSpace()
    {
        while (p.isWhitespace())
            ++p;
    }

    bool startsWith(const char* s) const
    {
        return juce::CharacterFunctions::compareUpTo(p, juce::CharPointer_ASCII(s),
                                                     static_cast<int>(std::strlen(s))) == 0;
    }

    bool skipPast(const char* s)
    {
        // The offset counts characters, not bytes, as does adding to the cursor. The cursor stays
        // put when nothing is found.
        const int at = p.indexOf(juce::CharPointer_ASCII(s));
        if (at < 0)
            return false;
        p += at + static_cast<int>(std::strlen(s));
        return true;
    }

    // "<name attr='v' ...>" or "<name .../>"; hasContent tells which.
    bool startTag(bool& hasContent)
    {
        ++p;
        if (!isNameChar(*p))
            return false;
        while (isNameChar(*p))
            ++p;
        for (;;)
        {
            skipSpace();
            const auto c = *p;
            if (c == '/' && p[1] == '>')
            {
                p += 2;
                hasContent = false;
                return true;
            }
            if (c == '>')
            {
                ++p;
                hasContent = true;
                return true;
            }
            // Also ends the loop at the end of the text, as zero is no name character.
            if (!isNameChar(c))
                return false;
            // The tree would decode a "base64:" property from its stated size alone; ours have none.
            if (startsWith("base64:"))
                return false;
            while (isNameChar(*p))
                ++p;
            skipSpace();
            if (*p != '=')
                return false;
            ++p;
            skipSpace();
            if (!quoted())
                return false;
        }
    }

    bool quoted()
    {
        // Only the same quote mark closes the value, so "it's" within double quotes is one value.
        const auto quote = *p;
        if (quote != '"' && quote != '\'')
            return false;
        ++p;
        for (;;)
        {
            const auto c = *p;
            if (c == 0)
                return false;
            if (c == quote)
            {
                ++p;
                return true;
            }
            if (c == '&')
            {
                if (!entity())
                    return false;
                continue;
            }
            ++p;
        }
    }

    // The five predefined entities and character references; the parser consumes exactly these.
    bool entity()
    {
        // Entered on '&'. The names carry their semicolon, so "&amp" without one is refused, and
        // they match in either case.
        ++p;
        for (const char* name : {"amp;", "quot;", "apos;", "lt;", "gt;"})
        {
            const int n = static_cast<int>(std::strlen(name));
            if (p.compareIgnoreCaseUpTo(juce::CharPointer_ASCII(name), n) == 0)
            {
                p += n;
                return true;
            }
        }
        if (*p != '#')
            return false;
        ++p;
        const bool hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;
        // The digit caps keep this sum far inside 64 bits: 8 hex digits reach at most 0xffffffff,
        // 12 decimal ones 999999999999. Leading zeros count towards the cap. "&#x41;" gives 4 * 16
        // + 1 = 65.
        juce::int64 code = 0;
        int digits = 0;
        for (;; ++p, ++digits)
        {
            const auto c = *p;
            if (c == ';')
                break;
            const int value = hex ? juce::CharacterFunctions::getHexDigitValue(c)
                                  : (c >= '0' && c <= '9' ? static_cast<int>(c - '0') : -1);
            if (value < 0 || digits >= (hex ? 8 : 12))
                return false;
            code = code * (hex ? 16 : 10) + value;
        }
        ++p;
        // Refuses "&#;" for having no digits and "&#0;" because a zero character would end the
        // decoded text.
        return digits > 0 && code > 0 && code <= 0x10ffff;
    }
};

} // namespace

// JUCE decodes the forms its own check lets through to text that it then writes back as bytes it will
// not read again.
bool isWellFormedUtf8(const void* bytes, size_t n)
{
    const auto* s = static_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < n && s[i] != 0)
    {
        const unsigned c = s[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        size_t extra = 0;
        // These limits apply to the second byte alone; later ones may span 0x80 to 0xbf. U+0800,
        // the first code point that needs three bytes, is e0 a0 80, hence the 0xa0 below.
        unsigned low = 0x80;
        unsigned high = 0xbf;
        // Lead bytes 0xc0 and 0xc1 could only spell overlong ASCII, and 0x80 to 0xbf are
        // continuation bytes; both fall through to the refusal.
        if (c >= 0xc2 && c <= 0xdf)
            extra = 1;
        else if (c >= 0xe0 && c <= 0xef)
        {
            extra = 2;
            low = c == 0xe0 ? 0xa0 : 0x80;  // overlong
            high = c == 0xed ? 0x9f : 0xbf; // surrogates
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            extra = 3;
            low = c == 0xf0 ? 0x90 : 0x80;  // overlong
            high = c == 0xf4 ? 0x8f : 0xbf; // past U+10FFFF
        }
        else
            return false;
        // n - i counts the lead byte too, so a three-byte form with two bytes left (2 <= 2) is cut
        // short. This must come before the reads below.
        if (n - i <= extra)
            return false;
        if (s[i + 1] < low || s[i + 1] > high)
            return false;
        for (size_t k = 2; k <= extra; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xbf)
                return false;
        i += extra + 1;
    }
    return true;
}

juce::int64 readSaturatedInt(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    constexpr auto kMax = std::numeric_limits<juce::int64>::max();
    juce::uint64 value = 0;
    bool overflow = false;
    for (;; ++p)
    {
        const auto c = *p;
        if (c < '0' || c > '9')
            break;
        const auto digit = static_cast<juce::uint64>(c - '0');
        // Tests before multiplying, so value never passes kMax. With value 922337203685477580,
        // digit 7 still fits and gives kMax exactly, while digit 8 lowers the quotient to ...579
        // and sets the flag.
        if (value > (static_cast<juce::uint64>(kMax) - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
    }
    // The magnitude of the lowest 64-bit number is one above kMax, so it arrives here as an
    // overflow and still comes back exact.
    if (overflow)
        return negative ? std::numeric_limits<juce::int64>::min() : kMax;
    return negative ? -static_cast<juce::int64>(value) : static_cast<juce::int64>(value);
}

bool hasPlainXmlShape(const juce::String& text, int maxDepth)
{
    return XmlShapeCheck(text, maxDepth).run();
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml(const void* utf8, size_t numBytes, int maxDepth)
{
    // The upper bound makes the cast to int below exact, as JUCE takes the length as an int.
    if (utf8 == nullptr || numBytes == 0 || numBytes > static_cast<size_t>(std::numeric_limits<int>::max()))
        return {};
    // Copied and terminated before any decoder sees it: a text that ends mid-character would otherwise
    // be read past its end.
    const auto* bytes = static_cast<const char*>(utf8);
    std::vector<char> text(bytes, bytes + numBytes);
    text.push_back(0);
    const auto length = static_cast<int>(numBytes);
    // Must precede fromUTF8, which expects valid UTF-8. The length leaves out the added
    // terminator.
    if (!isWellFormedUtf8(text.data(), numBytes))
        return {};

    // The very string that passes the check is the one parsed, so both see the same characters.
    const auto xmlText = juce::String::fromUTF8(text.data(), length);
    if (!hasPlainXmlShape(xmlText, maxDepth))
        return {};
    return juce::parseXML(xmlText);
}
} // namespace bv
