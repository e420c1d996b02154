#pragma once
// Reading XML and numbers that come from outside (a host's state blob, a file any process can write)
// without letting the text exhaust the stack, memory or an integer: shared by every reader of such text.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace bv
{
// Decimal text read like JUCE's attribute readers (leading white space, a sign, the leading digits, junk
// as 0) but saturating at the 64-bit limits, so no text can overflow.
juce::int64 readSaturatedInt(const juce::String& text);

// True when the text is a plain document that JUCE's parser reads without danger: no document type
// definition, only the predefined and numeric entities, no element nested deeper than maxDepth, no
// "base64:" attribute (a value tree sizes one from its stated count alone). Checked iteratively in
// linear time. Everything JUCE itself writes passes.
bool hasPlainXmlShape(const juce::String& text, int maxDepth);

// True when the bytes up to the first zero byte (or all numBytes) are well-formed UTF-8: no overlong
// forms, surrogates or code points past U+10FFFF, which JUCE's own check lets through.
bool isWellFormedUtf8(const void* bytes, size_t numBytes);

// Parses numBytes of UTF-8 that may be anything: null unless the bytes are well-formed UTF-8 and the text has
// a plain shape. Text after a zero byte is ignored, as JUCE's own readers do. The text is parsed with
// no file source, so it can never pull other files in.
std::unique_ptr<juce::XmlElement> parseUntrustedXml(const void* utf8, size_t numBytes, int maxDepth);
} // namespace bv
