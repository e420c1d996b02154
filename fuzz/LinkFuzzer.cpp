// Feeds arbitrary bytes to the instance link as the shared file it finds on disk: a pass must never
// crash or hang, must keep key and scale in range, and must leave a file it can read back with this
// instance listed once. The text "NOW" in an input stands for the present time, so inputs can name
// live peers and reach the adopting path.

#include "PlintLink.h"
#include "toolkit/ToyProcessor.h"

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
void require(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "link fuzzer: %s\n", what);
        std::abort();
    }
}

juce::File scratchFolder()
{
    const juce::File shm("/dev/shm");
    const auto base = shm.isDirectory() ? shm : juce::File::getSpecialLocation(juce::File::tempDirectory);
    return base.getChildFile("nimbel-link-fuzz-" + juce::String(getpid()));
}

// The shared file and, through HOME, the named lock are this run's own: the user's instances and other
// runs are never touched or waited for.
const juce::File& linkFile()
{
    static const juce::File file = []
    {
        const auto home = scratchFolder().getChildFile("home");
        home.createDirectory();
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        return scratchFolder().getChildFile("Link.xml");
    }();
    return file;
}

void initialiseOnce()
{
    // Made once and never torn down, as JUCE's shutdown does not survive static destruction order.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused(juce);
}

// One pass of the link. Its named lock is machine-wide; taking it here first (patiently) lets the pass's
// own short try succeed at once, so a busy process elsewhere never makes a pass silently skip its work.
// (A lock taken again by the same process is granted immediately.)
bool pass(bv::PlintLink& link, bool leaving)
{
    juce::InterProcessLock lock(link.getLockName());
    if (!lock.enter(5000))
        return false;
    link.update(leaving);
    return true;
}

int countOwnMembers(const juce::XmlElement& root, const juce::String& id)
{
    int n = 0;
    for (const auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase("Member") && child->getStringAttribute("id") == id)
            ++n;
    return n;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    initialiseOnce();
    const auto& file = linkFile();
    file.getParentDirectory().createDirectory();

    // Replaced byte by byte: the input need not be valid text.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto now = std::to_string(juce::Time::currentTimeMillis());
    for (auto at = bytes.find("NOW"); at != std::string::npos; at = bytes.find("NOW", at + now.size()))
        bytes.replace(at, 3, now);
    if (!file.replaceWithData(bytes.data(), bytes.size()))
        return 0;

    nztest::LinkedToy toy;
    juce::String id;
    {
        bv::PlintLink link("Nimbel Zentrel", file);
        link.stopTimer();
        link.setParameters(toy.key, toy.scale, toy.link);
        id = link.instanceId;

        if (!pass(link, false))
            return 0;
        require(link.fileKey >= -1 && link.fileKey < 12 && link.fileScale >= -1 && link.fileScale < 5,
                "file key or scale out of range");
        require(toy.keyIndex() >= 0 && toy.keyIndex() < 12 && toy.scaleIndex() >= 0 && toy.scaleIndex() < 5,
                "parameter out of range");
        const auto written = juce::parseXML(file);
        require(written != nullptr && written->getTagName() == "PlintLink", "written file unreadable");
        require(countOwnMembers(*written, id) == 1, "own entry not listed once");

        // A change made here is published.
        toy.setKey((toy.keyIndex() + 1) % 12);
        if (!pass(link, false))
            return 0;
        const auto published = juce::parseXML(file);
        require(published != nullptr && published->getIntAttribute("key", -1) == toy.keyIndex(),
                "not published");
    }

    // Going away takes this instance off the list.
    const auto left = juce::parseXML(file);
    require(left != nullptr && countOwnMembers(*left, id) == 0, "still listed after leaving");
    return 0;
}
