#pragma once
// An object whose editable properties are a plain table, so a test states
// each property (id, kind, flag, group, whether it applies, range, value) in
// one line and sees every call the property walks make.

#include <cstring>
#include <string>
#include <vector>

#include "elements/presetable_element.h"

struct TableProperty {
    int32_t id = 0;
    uint32_t kind = kPropertyNumber;
    uint32_t flag = 0;         // 1 preset property
    uint32_t group = 0;
    bool applies = true;       // false: described with answer 2
    float minimum = 0.0f;
    float maximum = 100.0f;
    float value = 0.0f;
    std::string text = {};     // text kinds
};

class PropertyTable : public CPresetableElement {
public:
    PropertyTable() = default;
    explicit PropertyTable(std::vector<TableProperty> table) : properties(std::move(table)) {}

    uint32_t DescribeProperty(int32_t index, uint32_t labelWanted, int32_t) override {
        if (index < 0 || size_t(index) >= properties.size())
            return kPropertyAbsent;
        const TableProperty& p = properties[size_t(index)];
        PropertyDescriptor& d = g_PropertyDescriptor;
        d.kind = p.kind;
        d.flag = p.flag;
        d.value = p.value;
        d.SetText(p.text);
        if (labelWanted) {
            d.minimum = p.minimum;
            d.maximum = p.maximum;
            d.group = p.group;
            d.SetLabel("Property " + std::to_string(index));
        }
        return p.applies ? kPropertyApplies : kPropertyNotApplicable;
    }

    uint32_t SetProperty(int32_t index, const void* value, int32_t maxLength) override {
        if (index < 0 || size_t(index) >= properties.size())
            return 0;
        TableProperty& p = properties[size_t(index)];
        if (IsTextProperty(p.kind))
            p.text = std::string(PropertyTextValue(value, maxLength));
        else
            std::memcpy(&p.value, value, sizeof p.value);
        setIndices.push_back(index);
        return 1;
    }

    void BeginChange(int32_t group) override { changes.push_back("begin " + std::to_string(group)); }
    void EndChange() override { changes.push_back("end"); }
    void MakePresetHolder() override {}
    void ApplyPreset(CPreset*) override {}
    int32_t GetPropertyId(int32_t index) override {
        if (index < 0 || size_t(index) >= properties.size())
            return -1;
        return properties[size_t(index)].id;
    }
    int32_t GetExtraRecordCount() override { return extraCount; }

    std::vector<TableProperty> properties;
    std::vector<int32_t> setIndices;      // every SetProperty, in order
    std::vector<std::string> changes;     // BeginChange and EndChange, in order
    int32_t extraCount = 0;
};
