#pragma once
// A component that holds studies as its children, as a chart's stream does,
// and its trip through a component stream.
#include "indicators/studies/ChartIndicator.h"
#include "platform/Persistent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStudyList : public TComponent {
    Q_OBJECT
public:
    using TComponent::TComponent;
    const QMetaObject* ChildClass() const override { return &TChartIndicator::staticMetaObject; }
    void GetChildren(std::vector<QObject*>& children) override;
    std::vector<TChartIndicator*> Studies() const;
};

std::vector<uint8_t> SaveStudies(QObject* root);
// A new list, owned by the caller, with owner as its QObject parent.
std::unique_ptr<QObject> LoadStudies(const std::vector<uint8_t>& bytes, QObject* owner);
// Replaces the first occurrence of From (the lengths may differ outside a
// binary block).
void PatchBytes(std::vector<uint8_t>& bytes, const std::string& from, const std::string& to);
