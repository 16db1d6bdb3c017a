#pragma once
// Study classes registered for one test case. The list of study classes is
// process-wide and keeps what is registered, so the case takes its classes
// out again when it ends: no later case of the program, nor a repeat of
// this one, finds them there.
#include "indicators/studies/IndicatorRegistry.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <vector>

class TCaseStudies {
public:
    TCaseStudies() = default;
    explicit TCaseStudies(std::initializer_list<const TChartIndicatorClass*> classes) { Register(classes); }
    TCaseStudies(const TCaseStudies&) = delete;
    TCaseStudies& operator=(const TCaseStudies&) = delete;
    // Takes out one entry for each registration, the latest of its class
    // in the list, newest first.
    ~TCaseStudies()
    {
        TIndicatorClassList& list = GetIndicatorClassList();
        for (auto c = FAdded.rbegin(); c != FAdded.rend(); ++c)
            if (auto at = std::find(list.rbegin(), list.rend(), *c); at != list.rend())
                list.erase(std::next(at).base());
    }
    // As RegisterIndicators.
    void Register(std::initializer_list<const TChartIndicatorClass*> classes)
    {
        RegisterIndicators("Test", classes);
        FAdded.insert(FAdded.end(), classes);
    }

private:
    std::vector<const TChartIndicatorClass*> FAdded;
};
