// Feeds arbitrary bytes to the instance link as the shared file's contents, through the same parse and
// pass a timed update runs between reading and writing the file: a pass must never crash or hang, must
// keep key and scale in range, and must leave a document the next pass reads back with this instance
// listed once. The file, its lock and the rename around the pass are left out (they see no input).
// The text "NOW" in an input stands for the pass's time, so inputs can name live peers and reach the
// adopting path.

#include "PlintLink.h"
#include "toolkit/ToyProcessor.h"

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// A fixed time keeps every run of an input the same.
constexpr juce::int64 kNow = 1767225600000;

void require(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "link fuzzer: %s\n", what);
        std::abort();
    }
}

void initialiseOnce()
{
    // Made once and never torn down, as JUCE's shutdown does not survive static destruction order.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused(juce);
}

int countOwnMembers(const juce::XmlElement& root, const juce::String& id)
{
    int n = 0;
    for (const auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase("Member") && child->getStringAttribute("id") == id)
            ++n;
    return n;
}

// What the pass writes to the file, read back by the next pass.
std::unique_ptr<juce::XmlElement> writtenAndReadBack(const juce::XmlElement& root)
{
    juce::MemoryOutputStream out;
    root.writeTo(out);
    return bv::PlintLink::parseDocument(out.getData(), out.getDataSize());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    initialiseOnce();

    // Replaced byte by byte: the input need not be valid text.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto now = std::to_string(kNow);
    for (auto at = bytes.find("NOW"); at != std::string::npos; at = bytes.find("NOW", at + now.size()))
        bytes.replace(at, 3, now);

    nztest::LinkedToy toy;
    // The file is only named (its lock name is made from it); no pass here opens it.
    bv::PlintLink link("Nimbel Zentrel", juce::File("/nonexistent/nimbel-link-fuzz/Link.xml"));
    link.stopTimer();
    link.setParameters(toy.key, toy.scale, toy.link);

    const auto root = bv::PlintLink::parseDocument(bytes.data(), bytes.size());
    require(root != nullptr && root->getTagName() == "PlintLink", "no document to work on");
    link.updateDocument(*root, false, kNow);
    require(link.fileKey >= -1 && link.fileKey < 12 && link.fileScale >= -1 && link.fileScale < 5,
            "file key or scale out of range");
    require(toy.keyIndex() >= 0 && toy.keyIndex() < 12 && toy.scaleIndex() >= 0 && toy.scaleIndex() < 5,
            "parameter out of range");
    const auto written = writtenAndReadBack(*root);
    require(countOwnMembers(*written, link.instanceId) == 1, "own entry not listed once");

    // A change made here is published, and going away takes this instance off the list.
    toy.setKey((toy.keyIndex() + 1) % 12);
    link.updateDocument(*written, false, kNow + bv::PlintLink::kPassMs);
    require(written->getIntAttribute("key", -1) == toy.keyIndex(), "not published");
    link.updateDocument(*written, true, kNow + 2 * bv::PlintLink::kPassMs);
    require(countOwnMembers(*written, link.instanceId) == 0, "still listed after leaving");
    return 0;
}
