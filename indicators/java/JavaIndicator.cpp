/*
 * Runs chart studies whose code is a Java class, with JNI calls going both ways. A study forwards
 * calculation and signal tests to its wrapper, which owns the Java object; the Java side calls
 * back through the natives of StudyHost, passing an integer handle that is looked up in a table of
 * live studies. Binding follows the study getting its name: the machine is started if need be, the
 * natives are registered, then the object is created. A Java error during binding, calculation or
 * a signal test drops the wrapper and is kept as text, after which calculation does nothing and
 * signal tests raise that text.
 */
#include "indicators/java/JavaIndicator.h"

#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chart/SymbolDataList.h"
#include "indicators/studies/IndicatorLines.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "platform/ComponentStream.h"
#include "platform/Stream.h"

#include <QDir>
#include <QFileInfo>
#include <jni.h>

#include <cstdio>
#include <vector>

// The table of live studies ---------------------------------------------------------------------

namespace {

// A handle is (generation << 16) | slot: a slot used again gets a new
// generation, so an old handle never reaches the study that took its slot.
struct TLiveSlot {
    // Not owned; null marks a free slot. Generation outlives the study, so that the next user of
    // the slot gets another number.
    TJavaIndicator* Study = nullptr;
    int Generation = 0;
};
// Keeps the slot index within the low 16 bits of a handle.
constexpr int MaxLiveStudies = 0xFFFF;
constexpr int MaxJavaLines = 64;
constexpr int MaxStreamedSources = 16;

std::vector<TLiveSlot>& LiveSlots()
{
    static std::vector<TLiveSlot> table;
    return table;
}

// Takes the first free slot, or a new one at the end. The generation runs from 1 to 0x7FFF and
// then back to 1, which keeps handles positive and leaves 0 to mean "no slot". Slot 0 first gives
// 1 << 16 = 65536, and 131072 when it is used again.
int AddLive(TJavaIndicator* Study)
{
    std::vector<TLiveSlot>& table = LiveSlots();
    size_t index = 0;
    while (index < table.size() && table[index].Study)
        ++index;
    if (index == table.size()) {
        if (table.size() >= MaxLiveStudies)
            return 0; // the study stays unbound
        table.emplace_back();
    }
    TLiveSlot& slot = table[index];
    slot.Study = Study;
    slot.Generation = slot.Generation % 0x7FFF + 1;
    return slot.Generation << 16 | static_cast<int>(index);
}

void RemoveLive(int Handle)
{
    const size_t index = static_cast<size_t>(Handle & 0xFFFF);
    if (Handle > 0 && index < LiveSlots().size())
        LiveSlots()[index].Study = nullptr;
}

void JournalLine(const std::string& Text)
{
    if (TJRE* jre = TJRE::Current())
        jre->Journal(Text);
    else
        std::fprintf(stderr, "%s\n", Text.c_str());
}

// The environment of the runtime while it is active.
JNIEnv* ActiveEnv()
{
    TJRE* jre = TJRE::Current();
    if (!jre || !jre->Active())
        throw EJavaException("Java runtime not available");
    return jre->Env();
}

// Local references made between construction and destruction are freed.
class TLocalFrame {
public:
    explicit TLocalFrame(JNIEnv* Env) : FEnv(Env)
    {
        // A failed push leaves an OutOfMemoryError pending, which has to be cleared before other
        // JNI calls. As the constructor then throws, the destructor does not run and no frame is
        // popped that was never pushed.
        if (FEnv->PushLocalFrame(32) != JNI_OK) {
            FEnv->ExceptionClear();
            throw EJavaException("The Java virtual machine is out of memory");
        }
    }
    ~TLocalFrame() { FEnv->PopLocalFrame(nullptr); }
    TLocalFrame(const TLocalFrame&) = delete;
    TLocalFrame& operator=(const TLocalFrame&) = delete;

private:
    JNIEnv* FEnv;
};

// The class name of a description in JNI form: the program's list first,
// else the description itself when it names a class outside the Java
// platform's own packages; empty when it can name none.
std::string ClassOf(const QString& Description)
{
    TJRE* jre = TJRE::Current();
    const std::string description = Description.toStdString();
    std::string name = jre && jre->LookupClass ? jre->LookupClass(description) : std::string();
    if (name.empty())
        name = description;
    if (name.empty() || name.size() > 256)
        return {};
    for (const char* platform : {"java.", "javax.", "jdk.", "sun.", "com.sun."})
        if (name.rfind(platform, 0) == 0)
            return {};
    // True where a part of the name must begin. A digit or a second separator is refused there,
    // and so is a name that ends there: "my.Study" becomes "my/Study", while "my..Study", "Study."
    // and "1x" give an empty result.
    bool start = true;
    for (char& c : name) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
        if (c == '.' || c == '/') {
            if (start)
                return {};
            c = '/';
            start = true;
        } else if (letter || (!start && c >= '0' && c <= '9')) {
            start = false;
        } else {
            return {};
        }
    }
    return start ? std::string() : name;
}

// A static method of the class of a description; Default when it cannot be
// asked. Nothing is raised and no Java exception stays pending.
template <class R, class Call>
R AskClass(const QString& Description, const char* Method, const char* Signature, R Default, Call&& CallMethod)
{
    TJRE* jre = TJRE::Current();
    if (!jre || !jre->Active() || Description.isEmpty())
        return Default;
    const std::string name = ClassOf(Description);
    if (name.empty())
        return Default;
    JNIEnv* env = jre->Env();
    if (env->PushLocalFrame(8) != JNI_OK) {
        env->ExceptionClear();
        return Default;
    }
    R result = Default;
    // Each lookup runs only when the one before it succeeded, because a failed one leaves a Java
    // exception pending and further calls are not allowed then. The check below turns such a
    // failure, or an exception from the method itself, into Default.
    if (jclass cls = env->FindClass(name.c_str()))
        if (jmethodID method = env->GetStaticMethodID(cls, Method, Signature))
            result = CallMethod(env, cls, method);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        result = Default;
    }
    env->PopLocalFrame(nullptr);
    return result;
}

int AskInt(const QString& Description, const char* Method, int Default)
{
    return AskClass(Description, Method, "()I", Default, [](JNIEnv* env, jclass cls, jmethodID m) {
        return static_cast<int>(env->CallStaticIntMethod(cls, m));
    });
}

// The calls of Java code into the program ------------------------------------------------------

void ThrowJava(JNIEnv* Env, const char* Class, const char* Message)
{
    // ThrowNew only marks the exception as pending: the C++ code runs on, and Java sees the
    // exception when the native method returns. If the class is not found, the error of that
    // lookup is pending instead.
    if (jclass cls = Env->FindClass(Class))
        Env->ThrowNew(cls, Message);
}

// Runs Body with the study of a live handle; a stale handle or a C++ error
// becomes a Java exception (nothing C++ crosses into the Java frames).
template <class R, class F> R WithStudy(JNIEnv* Env, jint Handle, R None, F&& Body)
{
    TJavaIndicator* study = TJavaIndicator::FromHandle(Handle);
    if (!study) {
        ThrowJava(Env, "java/lang/IllegalStateException", "No live study has this handle");
        return None;
    }
    try {
        return Body(*study);
    } catch (const std::exception& e) {
        ThrowJava(Env, "java/lang/RuntimeException", e.what());
    } catch (...) {
        ThrowJava(Env, "java/lang/RuntimeException", "Error in the program");
    }
    // Java ignores this value, since an exception is pending whenever this line is reached.
    return None;
}

jint JNICALL HostBarCount(JNIEnv* Env, jclass, jint Handle)
{
    return WithStudy(Env, Handle, jint(0), [](TJavaIndicator& s) { return jint(s.BarCount()); });
}

// Kinds 0 to 4 go to GetValue and kind 5 gives the bar's date as a double. Another kind, a bar
// outside the series or a study without a price series gives NaN rather than an exception.
jdouble JNICALL HostPrice(JNIEnv* Env, jclass, jint Handle, jint Kind, jint Bar)
{
    return WithStudy(Env, Handle, jdouble(NaN), [&](TJavaIndicator& s) -> jdouble {
        const TMainChart* series = s.PriceSeries();
        if (!series || Bar < 0 || Bar >= series->GetBarCount())
            return NaN;
        if (Kind == 5)
            return series->Data().Dates[static_cast<size_t>(Bar)];
        return Kind >= 0 && Kind <= 4 ? series->GetValue(Bar, static_cast<uint8_t>(Kind)) : NaN;
    });
}

// Returns the index of the line with this name, adding the line if there is none, so a study may
// ask for the same name again and get the same index. Java code passes this index to setValue.
jint JNICALL HostAddLine(JNIEnv* Env, jclass, jint Handle, jstring Name, jint Color)
{
    return WithStudy(Env, Handle, jint(-1), [&](TJavaIndicator& s) -> jint {
        if (!Name)
            throw Exception("A line needs a name");
        const char* chars = Env->GetStringUTFChars(Name, nullptr);
        if (!chars)
            return -1; // the machine raised OutOfMemoryError
        const QString name = QString::fromUtf8(chars);
        // Released before the checks below, which can return or throw.
        Env->ReleaseStringUTFChars(Name, chars);
        for (int i = 0; i < s.GetLineCount(); ++i)
            if (s.GetLine(i)->LineName() == name)
                return i;
        if (s.GetLineCount() >= MaxJavaLines)
            throw Exception("A Java study has at most 64 lines");
        // The study passed as the first argument takes the line into its list, which is why the
        // index returned below is the last one. Only the low 24 bits of the color count:
        // 0xFF112233 is used as 0x112233.
        auto* line = new TEquiParamsIndicatorLine(&s, name, name, MakeColor(static_cast<uint32_t>(Color) & 0xFFFFFF),
                                                  cisSolidLine, 1);
        // Gives the line room for the present bars at once, since it may be added after the
        // study's bars were counted.
        line->SetCount(s.BarCount());
        return s.GetLineCount() - 1;
    });
}

void JNICALL HostSetValue(JNIEnv* Env, jclass, jint Handle, jint Line, jint Bar, jdouble Value)
{
    WithStudy(Env, Handle, 0, [&](TJavaIndicator& s) {
        if (Line < 0 || Line >= s.GetLineCount())
            throw Exception("No line " + std::to_string(Line) + " in this study");
        // A line of another type is left alone without an error.
        if (auto* line = qobject_cast<TEquiParamsIndicatorLine*>(s.GetLine(Line)))
            line->SetValue(Bar, Value);
        return 0;
    });
}

// Once per process (there is one machine): the natives of StudyHost.
void RegisterHostNatives(JNIEnv* Env)
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the attempt, so a failure is journaled once and not again for each later study.
    registered = true;
    TLocalFrame frame(Env);
    jclass host = Env->FindClass("StudyHost");
    if (!host) {
        Env->ExceptionClear();
        JournalLine("The class StudyHost is not on the Java class path: Java studies cannot read bars");
        return;
    }
    // Each signature must match its function after the environment and class arguments: "(III)D"
    // is three ints in and a double out, as in HostPrice. A new entry also needs the count passed
    // to RegisterNatives raised.
    JNINativeMethod methods[] = {
        {const_cast<char*>("barCount"), const_cast<char*>("(I)I"), reinterpret_cast<void*>(&HostBarCount)},
        {const_cast<char*>("price"), const_cast<char*>("(III)D"), reinterpret_cast<void*>(&HostPrice)},
        {const_cast<char*>("addLine"), const_cast<char*>("(ILjava/lang/String;I)I"),
         reinterpret_cast<void*>(&HostAddLine)},
        {const_cast<char*>("setValue"), const_cast<char*>("(IIID)V"), reinterpret_cast<void*>(&HostSetValue)}};
    if (Env->RegisterNatives(host, methods, 4) != JNI_OK) {
        Env->ExceptionClear();
        JournalLine("The natives of StudyHost could not be registered");
    }
}

} // namespace

// The binding to one Java object ---------------------------------------------------------------

class TJavaIndicatorWrapper {
public:
    TJavaIndicatorWrapper() = default;
    // Also runs for an object whose Bind threw halfway, hence the test for references that were
    // not made yet.
    ~TJavaIndicatorWrapper()
    {
        TJRE* jre = TJRE::Current();
        if (!jre || !jre->Active())
            return; // the machine is gone or closed: nothing to free in it
        JNIEnv* env = jre->Env();
        for (jobject ref : {jobject(FClass), FObject, jobject(FEventClass), FEvent})
            if (ref)
                env->DeleteGlobalRef(ref);
    }
    TJavaIndicatorWrapper(const TJavaIndicatorWrapper&) = delete;
    TJavaIndicatorWrapper& operator=(const TJavaIndicatorWrapper&) = delete;

    // Creates the Java object of ClassName for Handle and calls its init.
    void Bind(const std::string& ClassName, int Handle)
    {
        JNIEnv* env = ActiveEnv();
        TLocalFrame frame(env);
        // The global class reference keeps the class loaded, and with it the method and field ids
        // taken from it below. The local references of the lookups go with the frame at the end.
        FClass = static_cast<jclass>(Global(env, env->FindClass(ClassName.c_str()), "class " + ClassName));
        const jmethodID create = Checked(env->GetMethodID(FClass, "<init>", "(I)V"), "constructor (int)");
        FObject = Global(env, env->NewObject(FClass, create, static_cast<jint>(Handle)), "object");
        // The Java constructor and init may already call StudyHost with the handle, for example to
        // add lines. That works before the study holds this wrapper because the natives find the
        // study through the table, not through the wrapper.
        env->CallVoidMethod(FObject, Checked(env->GetMethodID(FClass, "init", "()V"), "init()"));
        Check();
        FCalculate = Checked(env->GetMethodID(FClass, "calculate", "(I)V"), "calculate(int)");
        FIsSignaled = Checked(env->GetMethodID(FClass, "isSignaled", "(IIILTradeEvent;)Z"), "isSignaled");
        FEventTypes = Checked(env->GetFieldID(FClass, "eventTypes", "I"), "field eventTypes");
        FEventClass = static_cast<jclass>(Global(env, env->FindClass("TradeEvent"), "class TradeEvent"));
        const jmethodID event = Checked(env->GetMethodID(FEventClass, "<init>", "()V"), "TradeEvent()");
        // One event object serves every signal test, so a field that the Java method does not set
        // still holds its value from an earlier test.
        FEvent = Global(env, env->NewObject(FEventClass, event), "TradeEvent");
        FPrice = Checked(env->GetFieldID(FEventClass, "price", "D"), "TradeEvent.price");
        FDate = Checked(env->GetFieldID(FEventClass, "eventDate", "D"), "TradeEvent.eventDate");
        FType = Checked(env->GetFieldID(FEventClass, "eventType", "I"), "TradeEvent.eventType");
        FCase = Checked(env->GetFieldID(FEventClass, "eventCase", "I"), "TradeEvent.eventCase");
        FSource = Checked(env->GetFieldID(FEventClass, "source", "Ljava/lang/String;"), "TradeEvent.source");
    }

    void Calculate(int Bar)
    {
        JNIEnv* env = ActiveEnv();
        env->CallVoidMethod(FObject, FCalculate, static_cast<jint>(Bar));
        Check();
    }

    void Clear()
    {
        JNIEnv* env = ActiveEnv();
        TLocalFrame frame(env);
        // Looked up at each call and not in Bind, so a class without clear() can be bound and
        // fails only here.
        env->CallVoidMethod(FObject, Checked(env->GetMethodID(FClass, "clear", "()V"), "clear()"));
        Check();
    }

    // Does nothing without a running machine or an object, where the other calls would throw:
    // Loaded calls it outside a try block.
    void SetEventTypes(int Types)
    {
        TJRE* jre = TJRE::Current();
        if (jre && jre->Active() && FObject)
            jre->Env()->SetIntField(FObject, FEventTypes, Types);
    }

    bool IsSignaled(int Bar, int PositionSide, int BarsSinceEntry, TTradeEvent& Event)
    {
        JNIEnv* env = ActiveEnv();
        TLocalFrame frame(env);
        const bool signaled =
            env->CallBooleanMethod(FObject, FIsSignaled, static_cast<jint>(Bar), static_cast<jint>(PositionSide),
                                   static_cast<jint>(BarsSinceEntry), FEvent) != JNI_FALSE;
        // Must come before the result is used, because the value returned by a call that threw has
        // no meaning.
        Check();
        if (!signaled)
            return false;
        Event.Price = env->GetDoubleField(FEvent, FPrice);
        Event.Date = env->GetDoubleField(FEvent, FDate);
        // The codes are single bits, the same four that SupportedEvents keeps with its mask of 15.
        // Another code leaves the caller's EventType as it was.
        switch (env->GetIntField(FEvent, FType)) {
        case 1: Event.EventType = etBuy; break;
        case 2: Event.EventType = etSell; break;
        case 4: Event.EventType = etExitLong; break;
        case 8: Event.EventType = etExitShort; break;
        default: break;
        }
        Event.EventCase = static_cast<uint8_t>(env->GetIntField(FEvent, FCase));
        Event.Source.clear();
        if (auto source = static_cast<jstring>(env->GetObjectField(FEvent, FSource)))
            if (const char* chars = env->GetStringUTFChars(source, nullptr)) {
                Event.Source = QString::fromUtf8(chars);
                env->ReleaseStringUTFChars(source, chars);
            }
        // Reading the source text can run out of memory in the machine; without this check that
        // exception would stay pending into the next JNI call.
        Check();
        return true;
    }

private:
    static void Check()
    {
        if (TJRE* jre = TJRE::Current())
            jre->CheckException();
    }
    // A result that must not be null: the pending Java exception, or What.
    template <class T> static T Checked(T Value, const std::string& What)
    {
        // Checked first, so that the Java exception, which tells more than a null result, becomes
        // the reported cause.
        Check();
        if (!Value)
            throw EJavaException("The Java study lacks " + What);
        return Value;
    }
    // Turns a local reference, which dies with its frame, into one that lasts until the destructor
    // deletes it. Both the local and the global reference are tested for null.
    static jobject Global(JNIEnv* Env, jobject Local, const std::string& What)
    {
        Checked(Local, What);
        jobject global = Env->NewGlobalRef(Local);
        return Checked(global, What);
    }

    // These four are global references and are owned here; the ids below are plain values that
    // need no release.
    jclass FClass = nullptr, FEventClass = nullptr;
    jobject FObject = nullptr, FEvent = nullptr;
    jmethodID FCalculate = nullptr, FIsSignaled = nullptr;
    jfieldID FEventTypes = nullptr, FPrice = nullptr, FDate = nullptr, FType = nullptr, FCase = nullptr,
             FSource = nullptr;
};

// TJavaIndicator ---------------------------------------------------------------------------------

TJavaIndicator::TJavaIndicator(QObject* Owner) : TChartIndicator(Owner)
{
    setObjectName(QString());
    // Taken before any Java object exists, as its constructor is given the handle. A full table
    // gives 0, which Bind reports.
    FHandle = AddLive(this);
}

// The table holds a plain pointer, so the slot must be emptied here: Java code that kept the
// handle then gets an exception instead of a deleted study.
TJavaIndicator::~TJavaIndicator()
{
    FWrapper.reset();
    RemoveLive(FHandle);
}

// Splits the handle and compares generations: 131075 is slot 3 of generation 2, and it gives null
// once that slot has gone on to generation 3. A freed slot not yet used again gives its null
// Study.
TJavaIndicator* TJavaIndicator::FromHandle(int Handle)
{
    const size_t index = static_cast<size_t>(Handle & 0xFFFF);
    const std::vector<TLiveSlot>& table = LiveSlots();
    if (Handle <= 0 || index >= table.size() || table[index].Generation != Handle >> 16)
        return nullptr;
    return table[index].Study;
}

// With an empty name the study stays unbound until SetDescription names it.
TJavaIndicator* TJavaIndicator::CreateNamed(QObject* Owner, const QString& Name)
{
    auto* study = new TJavaIndicator(Owner);
    if (!Name.isEmpty()) {
        study->FDescription = Name;
        try {
            study->Bind();
        } catch (const EJavaException& e) {
            // OnFailure is not called, since the caller gets the exception itself.
            study->Fail(e.Message(), false);
            throw;
        }
        // A study drawn over its source starts on the source's scale, so its
        // line stands on the bars; a stream keeps the scale it was saved with.
        if (study->UseSourceWindow())
            study->SetScaleType(stAsSource);
    }
    return study;
}

// Only the first name that is not empty takes effect, even if binding to it fails. No exception
// leaves here; the failure goes to the journal and to OnFailure.
void TJavaIndicator::SetDescription(const QString& Value)
{
    if (!FDescription.isEmpty() || Value == FDescription)
        return;
    FDescription = Value;
    try {
        Bind();
    } catch (const EJavaException& e) {
        Fail(e.Message(), true);
    }
}

std::function<void(TJavaIndicator&, const std::string&)> TJavaIndicator::OnFailure;

// A failed start is not tried again, because OpenAttempted stays the guard for later studies. A
// root that was set beforehand is kept. Failure shows only afterwards, when ActiveEnv finds no
// active machine.
void TJavaIndicator::StartMachine()
{
    TJRE* jre = TJRE::Current();
    if (jre && !jre->Active() && !jre->OpenAttempted()) {
        if (jre->Root().empty())
            jre->SetRoot(TJRE::DefaultRoot());
        jre->Open();
    }
}

void TJavaIndicator::Bind()
{
    // The machine starts with the first Java study (once).
    StartMachine();
    JNIEnv* env = ActiveEnv();
    if (FHandle == 0)
        throw EJavaException("Too many Java studies");
    const std::string name = ClassOf(FDescription);
    if (name.empty())
        throw EJavaException("No Java class for the study \"" + FDescription.toStdString() + "\"");
    // Has to precede the creation of the object, whose constructor and init may call these
    // natives.
    RegisterHostNatives(env);
    auto wrapper = std::make_unique<TJavaIndicatorWrapper>();
    wrapper->Bind(name, FHandle);
    // Handed over only when fully bound, so FWrapper is either null or usable; a throw above
    // destroys the partial wrapper.
    FWrapper = std::move(wrapper);
    FWrapper->SetEventTypes(static_cast<int>(EventTypes().toInt()));
}

// Dropping the wrapper stops further calls into the Java object, and the stored text is what
// IsSignaled raises from then on. OnFailure comes last, so its receiver sees the study in its
// failed state.
void TJavaIndicator::Fail(const std::string& Cause, bool Notify)
{
    FWrapper.reset();
    FFailure = "Java study \"" + FDescription.toStdString() + "\": " + Cause;
    JournalLine(FFailure);
    if (Notify && OnFailure)
        OnFailure(*this, FFailure);
}

// Answered by a static Java method, so no study object is needed; without a running machine or the
// method the result is no events.
TTradeEventTypes TJavaIndicator::SupportedEvents(const QString& Name)
{
    return TTradeEventTypes::fromInt(AskInt(Name, "getSupportedEvents", 0) & 15);
}

uint8_t TJavaIndicator::Category(const QString& Name)
{
    const int category = AskInt(Name, "getCategory", 0);
    // A value outside 0 to 2 counts as 0, so the cast cannot wrap a larger number into a valid
    // one.
    return category >= 0 && category <= 2 ? static_cast<uint8_t>(category) : 0;
}

TVisibilities TJavaIndicator::Visibility(const QString& Name)
{
    return TVisibilities::fromInt(AskInt(Name, "getVisibility", pvIndicator) & 3);
}

bool TJavaIndicator::UseSourceWindow() const
{
    return AskClass(FDescription, "useSourceWindow", "()Z", false, [](JNIEnv* env, jclass cls, jmethodID m) {
        return env->CallStaticBooleanMethod(cls, m) != JNI_FALSE;
    });
}

void TJavaIndicator::Calculate(int FromBar)
{
    if (IsStrategyRule() && !InStrategy())
        return;
    FMarker = 0;
    // Returns before FValidBars is changed, so a later call still starts no further on than the
    // bars already covered.
    if ((Chart() && Chart()->IsReading()) || !FWrapper)
        return;
    const int maxBarsBack = GetMaxBarsBack();
    // Never past the bars the last calculation covered.
    FromBar = std::min(FromBar, FValidBars);
    FValidBars = BarCount();
    try {
        // A start at or before bar 0 is a full recalculation: the Java object is told to clear
        // first, and with fewer than maxBarsBack bars nothing follows.
        if (FromBar <= 0) {
            FWrapper->Clear();
            if (BarCount() >= maxBarsBack)
                FWrapper->Calculate(maxBarsBack);
        } else if (FromBar >= maxBarsBack) {
            FWrapper->Calculate(FromBar);
        }
    } catch (const EJavaException& e) {
        Fail(e.Message(), true);
    }
}

bool TJavaIndicator::IsSignaled(int Bar, uint8_t PositionSide, TTradeEvent& Event, int BarsSinceEntry)
{
    if (Bar < 0)
        return false;
    FMarker = 1;
    // A failed rule ends the test that asks it with its cause instead of
    // never signalling.
    if (!FFailure.empty())
        throw EJavaException(FFailure);
    if (!FWrapper)
        return false;
    try {
        return FWrapper->IsSignaled(Bar, PositionSide, BarsSinceEntry, Event);
    } catch (const EJavaException& e) {
        Fail(e.Message(), false);
        // Raises the stored text, which also names the study, so this test and later ones report
        // the same message.
        throw EJavaException(FFailure);
    }
}

// Lists the class files directly in the folder, sorted by name and without their extension. A '$'
// marks a nested class, such as "MyStudy$1", which is no study of its own, and the two helper
// classes are left out as well. A folder that does not exist gives an empty list.
std::vector<std::string> FindJavaStudyClasses(const std::string& Folder)
{
    std::vector<std::string> names;
    const QDir dir(QString::fromStdString(Folder));
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.class")}, QDir::Files, QDir::Name)) {
        const std::string name = file.completeBaseName().toStdString();
        if (name.find('$') == std::string::npos && name != "StudyHost" && name != "TradeEvent")
            names.push_back(name);
    }
    return names;
}

void TJavaIndicator::DefineProperties(TFiler& Filer)
{
    TChartIndicator::DefineProperties(Filer);
    // A 16-bit count of source table, then per slot a 16-bit length and the
    // name of its source (length 0 for an empty slot).
    Filer.DefineBinaryProperty(
        "JavaChartSources",
        [this](TStream& Stream) {
            // The bytes left are tested before each read, so damaged data ends in a clear error.
            // Two slots, the first named "A" and the second empty, take 2 + 2 + 1 + 2 = 7 bytes.
            auto left = [&] { return Stream.GetSize() - Stream.GetPosition(); };
            uint16_t count = 0;
            if (left() < 2)
                throw EReadError("JavaChartSources is shorter than its count");
            Stream.ReadBuffer(&count, 2);
            if (count > MaxStreamedSources)
                throw EReadError("JavaChartSources names too many sources");
            FPendingSources.clear();
            for (int i = 0; i < count; ++i) {
                uint16_t length = 0;
                if (left() < 2)
                    throw EReadError("JavaChartSources ends inside a source");
                Stream.ReadBuffer(&length, 2);
                if (left() < length)
                    throw EReadError("JavaChartSources ends inside a source name");
                std::string name(length, '\0');
                if (length)
                    Stream.ReadBuffer(name.data(), length);
                // Only the names are kept for now, since the objects they refer to may not have
                // been read yet; Loaded looks them up.
                FPendingSources.push_back(QString::fromLatin1(name.data(), static_cast<int>(name.size())));
            }
        },
        [this](TStream& Stream) {
            // Capped at the limit the reader enforces, so that what is written can be read back.
            const uint16_t count = static_cast<uint16_t>(std::min(GetSourceCount(), MaxStreamedSources));
            Stream.WriteBuffer(&count, 2);
            for (int i = 0; i < count; ++i) {
                TCustomChartGraphics* source = GetSource(i);
                // Latin-1 has one byte per character, and the cut at 0xFFFF keeps the length
                // within its 16 bits.
                const QByteArray name = source ? source->objectName().toLatin1().left(0xFFFF) : QByteArray();
                const uint16_t length = static_cast<uint16_t>(name.size());
                Stream.WriteBuffer(&length, 2);
                if (length)
                    Stream.WriteBuffer(name.data(), length);
            }
        },
        true);
}

// Connects the streamed source names to the chart's direct children, by slot; the first other
// object with the name is taken. An empty or unknown name leaves its slot as it is.
void TJavaIndicator::Loaded()
{
    TChartIndicator::Loaded();
    for (int i = 0; i < static_cast<int>(FPendingSources.size()) && i < GetSourceCount(); ++i) {
        const QString& name = FPendingSources[static_cast<size_t>(i)];
        if (name.isEmpty() || !Chart())
            continue;
        for (auto* object : Chart()->findChildren<TCustomChartGraphics*>(name, Qt::FindDirectChildrenOnly))
            if (object != this) {
                SetSource(i, object);
                break;
            }
    }
    FPendingSources.clear();
    // Bind may have run before the event types were loaded, so the Java object is given them
    // again.
    if (FWrapper)
        FWrapper->SetEventTypes(static_cast<int>(EventTypes().toInt()));
}

void RegisterJavaStudies()
{
    // The initializer of a static local runs once, so repeated calls register the class a single
    // time.
    static const bool registered = [] {
        RegisterStreamedIndicator(IndicatorClassOf<TJavaIndicator>());
        return true;
    }();
    (void)registered;
}
