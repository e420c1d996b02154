#pragma once
// A processor with its editor open, and lookups of the view's controls by their ids.

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace nztest
{
// Depth-first search below `root` for the component with this id.
inline juce::Component* findById(juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findById(*child, id))
            return found;
    return nullptr;
}

// The control with this id as a T; null (and a test failure) when there is none.
template <typename T> T* control(juce::Component& root, const juce::String& id)
{
    auto* c = dynamic_cast<T*>(findById(root, id));
    if (c == nullptr)
        ADD_FAILURE() << "no control " << id << " of the expected type";
    return c;
}

inline juce::String statusOf(juce::Component& view)
{
    auto* label = control<juce::Label>(view, "statusLabel");
    return label == nullptr ? juce::String() : label->getText();
}

inline float plainValue(HalvexAudioProcessor& p, const juce::String& id)
{
    auto* param = p.parameters.getParameter(id);
    return param == nullptr ? 0.0f : param->convertFrom0to1(param->getValue());
}

inline void setPlain(HalvexAudioProcessor& p, const juce::String& id, float value)
{
    p.setParameterPlain(id, value);
}

struct OpenEditor
{
    OpenEditor() : editor(std::make_unique<HalvexEditor>(processor)) {}
    HalvexView& view() { return editor->getView(); }

    HalvexAudioProcessor processor;
    std::unique_ptr<HalvexEditor> editor;
};
} // namespace nztest
