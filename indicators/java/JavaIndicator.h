#pragma once
// Studies written in Java. A TJavaIndicator names its Java class through its
// Description and forwards its calculation and signal test to an object of
// that class in the program's virtual machine (TJRE).
//
// The Java class offers: static getSupportedEvents()I, getCategory()I,
// getVisibility()I and useSourceWindow()Z; a constructor (I)V receiving the
// study's handle; init()V, clear()V, calculate(I)V (the first bar to
// compute) and isSignaled(IIILTradeEvent;)Z; an int field eventTypes. With
// the handle it reads bars and writes lines through the class StudyHost.
//
// The handle is an index into the table of live studies (with a
// generation, so that a handle outlives no study); every call back checks
// it. A study whose binding or Java code fails writes the cause to the
// journal and turns inert: it shows nothing and calls Java no more.
#include "indicators/java/JniComps.h"
#include "indicators/studies/ChartIndicator.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TJavaIndicatorWrapper;

class TJavaIndicator : public TChartIndicator {
    Q_OBJECT
    Q_PROPERTY(QString Description READ Description WRITE SetDescription)
public:
    explicit TJavaIndicator(QObject* Owner);
    ~TJavaIndicator() override;

    const TChartIndicatorClass& IndicatorClass() const override { return IndicatorClassOf<TJavaIndicator>(); }
    // A study of the Java class of description Name, bound at once: raises
    // EJavaException when it cannot bind ("Java runtime not available"
    // without a virtual machine); the study is then inert.
    static TJavaIndicator* CreateNamed(QObject* Owner, const QString& Name);

    // Class functions of the Java class of description Name; the defaults
    // when it cannot be asked.
    static TTradeEventTypes SupportedEvents(const QString& Name);
    static uint8_t Category(const QString& Name);
    static TVisibilities Visibility(const QString& Name);
    static QString DisplayName(const QString&) { return {}; }
    static constexpr bool ServesNames = true;
    bool UseSourceWindow() const override;

    QString Description() const { return FDescription; }
    // Binds when the description is still empty: a stream binds its study
    // this way. A failure goes to the journal and leaves the study inert.
    void SetDescription(const QString& Value);
    QString GetName() const override { return FDescription; }

    // Whether the study has its Java object.
    bool Bound() const { return FWrapper != nullptr; }
    // The cause of the failure that turned the study inert; empty while it
    // has not failed.
    const std::string& Failure() const { return FFailure; }
    // Called once for each study whose Java code fails while it calculates
    // or binds from a stream (a failure at creation is raised instead).
    static std::function<void(TJavaIndicator& Study, const std::string& Cause)> OnFailure;
    // Opens the program's virtual machine unless that was tried before.
    static void StartMachine();
    // -1 after construction, 0 once a calculation started, 1 after a test.
    int CalculationMarker() const { return FMarker; }
    // The handle the Java object received (0 before binding).
    int Handle() const { return FHandle; }
    // The study of a live handle, else nil.
    static TJavaIndicator* FromHandle(int Handle);

    void Calculate(int FromBar) override;
    bool IsSignaled(int Bar, uint8_t PositionSide, TTradeEvent& Event, int BarsSinceEntry) override;

    void DefineProperties(TFiler& Filer) override;
    void Loaded() override;

protected:
    void DoCalculate(int) override {}
    bool StreamsEmptyItems() const override { return true; }

private:
    // Binds to the Java class of the description; raises EJavaException.
    void Bind();
    // Writes the cause to the journal and drops the Java object; Notify
    // tells OnFailure.
    void Fail(const std::string& Cause, bool Notify);

    QString FDescription;
    std::string FFailure;
    int FHandle = 0;
    int FMarker = -1;
    int FValidBars = 0; // bars the last calculation covered
    std::unique_ptr<TJavaIndicatorWrapper> FWrapper;
    std::vector<QString> FPendingSources; // source names read from a stream
};

// Registers the Java study for streams (it is not offered in the study
// lists); once.
void RegisterJavaStudies();

// The Java study classes in Folder: the names of its class files, leaving
// out nested classes and the classes of the study host; sorted.
std::vector<std::string> FindJavaStudyClasses(const std::string& Folder);
