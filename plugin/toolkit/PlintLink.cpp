#include "PlintLink.h"

#include "SafeXml.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#if defined(__linux__)
#include <sys/stat.h>
#endif

namespace bv
{
namespace
{
constexpr const char* kLockName = "PlintAudioLink";
constexpr const char* kRootTag = "PlintLink";
constexpr const char* kMemberTag = "Member";
constexpr int kNumKeys = 12;
constexpr int kNumScales = 5;
// Passes are a few file operations. A peer holding the lock longer than this is stuck (stopped in a
// debugger, a hung file system) or busy with its own pass: this thread, the host's GUI thread, never
// waits for it. The pass is simply skipped; the next one tries again.
constexpr int kLockWaitMs = 3;
// Leaving is the one pass that is not tried again: an instance that skipped it would stay listed for
// another five seconds. It waits out any real pass, and still never hangs its host on a stuck peer.
constexpr int kLeaveLockWaitMs = 250;
// One line per live instance keeps the file tiny; anything this large is not ours.
constexpr juce::int64 kMaxFileBytes = 1 << 20;
// The file nests two deep; a little room for a sibling's additions, nothing a parser could choke on.
constexpr int kMaxDepth = 8;

constexpr auto kMaxInt64 = std::numeric_limits<juce::int64>::max();

int readClamped(const juce::XmlElement& element, const char* attribute, int count)
{
    return static_cast<int>(
        juce::jlimit<juce::int64>(0, count - 1, readSaturatedInt(element.getStringAttribute(attribute))));
}

// A peer's last pass lies within the live window. A time far in the future is as dead as one far in
// the past: every instance shares this computer's clock, so only a damaged entry can claim it, and it
// must not be followed forever.
bool isFresh(juce::int64 seen, juce::int64 now)
{
    return seen >= now - PlintLink::kLiveMs && seen <= now + PlintLink::kLiveMs;
}

bool isMemberTag(const juce::XmlElement& element)
{
    return element.getTagName().equalsIgnoreCase(kMemberTag);
}

int indexOf(const juce::RangedAudioParameter& param)
{
    return juce::roundToInt(param.convertFrom0to1(param.getValue()));
}

std::unique_ptr<juce::XmlElement> readDocument(const juce::File& file)
{
    if (file.existsAsFile())
    {
        // Read with a cap, since the name could point at anything (even an endless device).
        juce::MemoryBlock data;
        juce::FileInputStream in(file);
        if (in.openedOk() &&
            in.readIntoMemoryBlock(data, kMaxFileBytes + 1) <= static_cast<size_t>(kMaxFileBytes))
            return PlintLink::parseDocument(data.getData(), data.getSize());
    }
    // Missing, unreadable or too large: start afresh; the write below replaces it.
    return std::make_unique<juce::XmlElement>(kRootTag);
}

// Written to a sibling and renamed over the file, so no reader ever sees half a document. One attempt
// only: JUCE's own helper retries for half a second, all of it under the lock every other instance
// on the computer is waiting for. A failed write is simply tried again by the next pass. Not synced
// to disk: a sync can take a busy disk hundreds of milliseconds, with every peer locked out, and the
// file only holds what live instances rewrite every few seconds anyway.
bool writeDocument(const juce::XmlElement& root, const juce::File& file)
{
    const juce::TemporaryFile temp(file);
    {
        const auto text = root.toString();
        juce::FileOutputStream out(temp.getFile(), 0); // unbuffered: the one write below reports failure
        if (!out.openedOk() || !out.write(text.toRawUTF8(), text.getNumBytesAsUTF8()) ||
            out.getStatus().failed())
            return false;
    }
    return temp.getFile().replaceFileIn(file);
}

// Holds the named lock for one pass, if it could be had within the given wait.
struct PassLock
{
    PassLock(const juce::String& name, int waitMs) : lock(name)
    {
        const auto giveUp = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(waitMs);
        // JUCE's own timed wait sleeps ten milliseconds between tries; a quick retry is enough to get
        // past a peer's pass, which takes far less than that.
        while (!(held = lock.enter(0)) && juce::Time::getMillisecondCounter() < giveUp)
            juce::Thread::sleep(1);
    }
    ~PassLock()
    {
        if (held)
            lock.exit();
    }
    juce::InterProcessLock lock;
    bool held = false;
};

// Every instance of the shared file meets under the one well-known name. A link kept in another file
// (a test's, say) has nothing to share with them, so it never makes them skip a pass.
juce::String lockNameFor(const juce::File& file)
{
    if (file == PlintLink::defaultFile())
        return kLockName;
    return juce::String(kLockName) + "-" +
           juce::String::toHexString(file.getFullPathName().hashCode64()).paddedLeft('0', 16);
}
} // namespace

PlintLink::PlintLink(juce::String name, juce::File file)
    : productName(std::move(name)), instanceId(juce::Uuid().toString().toLowerCase().substring(0, 12)),
      linkFile(std::move(file)), lockName(lockNameFor(linkFile))
{
    startTimer(kPassMs);
}

PlintLink::~PlintLink()
{
    const bool wasRunning = guard.isOpen();
    shutDown();
    if (wasRunning)
        CallbackGuard::drainMessageThread();
    // An instance that never took part (an offline render, say) leaves the shared file untouched.
    if (joined)
        update(true);
}

juce::File PlintLink::defaultFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Nimbel Techno")
        .getChildFile("Link.xml");
}

void PlintLink::setParameters(juce::RangedAudioParameter* key, juce::RangedAudioParameter* scale,
                              juce::RangedAudioParameter* link)
{
    keyParam = key;
    scaleParam = scale;
    linkParam = link;
    lastKey = keyParam != nullptr ? indexOf(*keyParam) : -1;
    lastScale = scaleParam != nullptr ? indexOf(*scaleParam) : -1;
}

void PlintLink::timerCallback()
{
    if (const auto pass = guard.enter())
    {
        // A pass that found the lock busy is tried again soon, not half a second later, so a change
        // still crosses within about a second while other instances' passes keep the lock busy. The
        // jitter keeps two retrying peers from meeting again and again.
        const auto next = update(false) ? kPassMs : kRetryMs + retryJitter.nextInt(kRetryMs);
        if (next != getTimerInterval())
            startTimer(next);
    }
}

void PlintLink::ownerPass()
{
    if (const auto pass = guard.enter())
        startTimer(update(false) ? kOwnerWatchMs : kRetryMs + retryJitter.nextInt(kRetryMs));
}

void PlintLink::shutDown()
{
    guard.close();
    stopTimer();
}

bool PlintLink::linkOn() const
{
    return linkParam != nullptr && linkParam->getValue() > 0.5f;
}

bool PlintLink::FileStamp::operator==(const FileStamp& other) const
{
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

std::optional<PlintLink::FileStamp> PlintLink::settledStamp(const juce::File& file, juce::int64 nowMs)
{
#if defined(__linux__)
    struct stat info = {};
    if (::stat(file.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const auto ns = [](const timespec& t)
    { return static_cast<juce::int64>(t.tv_sec) * 1000000000 + static_cast<juce::int64>(t.tv_nsec); };
    const FileStamp stamp{static_cast<juce::int64>(info.st_dev), static_cast<juce::int64>(info.st_ino),
                          static_cast<juce::int64>(info.st_size), ns(info.st_mtim), ns(info.st_ctim)};
    // Whole seconds only: this file system's clock is too coarse to tell two writes apart. A change
    // less than kSettledMs ago: another one may follow within the same step of its clock.
    if (stamp.changedNs % 1000000000 == 0 || stamp.changedNs > (nowMs - kSettledMs) * 1000000)
        return std::nullopt;
    return stamp;
#else
    juce::ignoreUnused(file, nowMs);
    return std::nullopt;
#endif
}

bool PlintLink::update(bool leaving)
{
    if (!leaving)
        joined = true;
    const PassLock passLock(lockName, leaving ? kLeaveLockWaitMs : kLockWaitMs);
    if (!passLock.held)
        return false;

    // Every writer holds the lock and replaces the file whole (by a rename), so a file that still
    // bears the stamp it had when it was last read holds the same bytes: the pass works on that read
    // again. A change always shows in the stamp: a rename brings another inode and change time, a
    // write in place another change time; and once a change has settled, any later one is stamped
    // with a later time.
    const auto now = juce::Time::currentTimeMillis();
    const auto stamp = settledStamp(linkFile, now);
    std::unique_ptr<juce::XmlElement> root;
    if (lastRead != nullptr && stamp.has_value() && *stamp == lastReadStamp)
    {
        root = std::make_unique<juce::XmlElement>(*lastRead);
    }
    else
    {
        root = readDocument(linkFile);
        ++fileReads;
        lastRead = stamp.has_value() ? std::make_unique<juce::XmlElement>(*root) : nullptr;
        lastReadStamp = stamp.value_or(FileStamp{});
    }

    if (updateDocument(*root, leaving, now))
    {
        // Just written, the file is too fresh to be trusted by its stamp: the next pass reads it.
        lastRead = nullptr;
        const auto folder = linkFile.getParentDirectory();
        if (!folder.isDirectory())
            folder.createDirectory();
        writeDocument(*root, linkFile);
    }
    return true;
}

std::unique_ptr<juce::XmlElement> PlintLink::parseDocument(const void* data, size_t size)
{
    // Parsed the hardened way, since any process of this user can write the file.
    if (size <= static_cast<size_t>(kMaxFileBytes))
    {
        auto root = parseUntrustedXml(data, size, kMaxDepth);
        if (root != nullptr && root->getTagName() == kRootTag)
            return root;
    }
    // Damaged or foreign: start afresh.
    return std::make_unique<juce::XmlElement>(kRootTag);
}

bool PlintLink::updateDocument(juce::XmlElement& root, bool leaving, juce::int64 now)
{
    bool changed = leaving;
    if (!leaving && keyParam != nullptr && scaleParam != nullptr)
    {
        const auto fileStamp = readSaturatedInt(root.getStringAttribute("stamp"));
        const auto from = root.getStringAttribute("from");
        const int k = indexOf(*keyParam);
        const int s = indexOf(*scaleParam);
        const bool moved = k != lastKey || s != lastScale;

        if (linkOn())
        {
            if (moved)
            {
                // Always newer than what it replaces, even within the same millisecond or after the
                // clock was set back, so every peer sees it as news.
                const auto stamp = std::max(now, fileStamp < kMaxInt64 ? fileStamp + 1 : fileStamp);
                root.setAttribute("key", k);
                root.setAttribute("scale", s);
                root.setAttribute("stamp", juce::String(stamp));
                root.setAttribute("from", instanceId);
                lastStamp = stamp;
                changed = true;
            }
            else if (fileStamp > lastStamp && from != instanceId && root.hasAttribute("key") &&
                     isLiveMember(root, from, now))
            {
                setChoice(keyParam, readClamped(root, "key", kNumKeys));
                setChoice(scaleParam, readClamped(root, "scale", kNumScales));
                lastStamp = fileStamp;
            }
        }
        else
        {
            // Switched off: whatever was published meanwhile is never taken over later.
            lastStamp = std::max(lastStamp, fileStamp);
        }

        // After any adoption, so an adopted value is not published back.
        lastKey = indexOf(*keyParam);
        lastScale = indexOf(*scaleParam);
    }

    juce::XmlElement* own = nullptr;
    std::vector<Member> found;
    std::vector<juce::XmlElement*> dropped;
    for (auto* child : root.getChildIterator())
    {
        if (!isMemberTag(*child))
            continue;
        if (child->getStringAttribute("id") == instanceId)
        {
            if (own == nullptr)
                own = child;
            else
                dropped.push_back(child);
        }
        else if (isFresh(readSaturatedInt(child->getStringAttribute("seen")), now))
        {
            found.push_back({child->getStringAttribute("name"), child->getBoolAttribute("linked")});
        }
        else
        {
            dropped.push_back(child);
        }
    }
    changed = changed || !dropped.empty();
    for (auto* child : dropped)
        root.removeChildElement(child, true);
    members = std::move(found);

    if (leaving)
    {
        if (own != nullptr)
            root.removeChildElement(own, true);
    }
    else
    {
        if (own == nullptr)
        {
            own = root.createNewChildElement(kMemberTag);
            changed = true;
        }
        else
        {
            // Its time in the file: due again after kBeatMs, or at once when it lies ahead of the clock
            // (the clock was set back).
            const auto seen = readSaturatedInt(own->getStringAttribute("seen"));
            changed = changed || own->getStringAttribute("name") != productName ||
                      own->getBoolAttribute("linked") != linkOn() || seen > now || now - seen >= kBeatMs;
        }
        own->setAttribute("id", instanceId);
        own->setAttribute("name", productName);
        own->setAttribute("linked", linkOn() ? 1 : 0);
        own->setAttribute("seen", juce::String(now));
    }

    fileKey = root.hasAttribute("key") ? readClamped(root, "key", kNumKeys) : -1;
    fileScale = root.hasAttribute("scale") ? readClamped(root, "scale", kNumScales) : -1;
    return changed;
}

bool PlintLink::isLiveMember(const juce::XmlElement& root, const juce::String& id, juce::int64 now)
{
    for (const auto* child : root.getChildIterator())
        if (isMemberTag(*child) && child->getStringAttribute("id") == id)
            return isFresh(readSaturatedInt(child->getStringAttribute("seen")), now);
    return false;
}

void PlintLink::setChoice(juce::RangedAudioParameter* param, int index)
{
    if (param == nullptr)
        return;
    const auto target = param->convertTo0to1(static_cast<float>(index));
    if (std::abs(param->getValue() - target) < 0.00001f)
        return;
    param->beginChangeGesture();
    param->setValueNotifyingHost(target);
    param->endChangeGesture();
}

juce::String PlintLink::scaleName(int index)
{
    static const juce::StringArray kNames{"Minor", "Major", "Minor Pent", "Major Pent", "Chromatic"};
    return juce::isPositiveAndBelow(index, kNames.size()) ? kNames[index] : juce::String();
}
} // namespace bv
