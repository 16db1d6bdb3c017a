/*
 * Starts the process's Java virtual machine from a library loaded at run time and turns pending
 * Java exceptions into C++ text or an EJavaException. Each TJRE enters itself in a shared list on
 * construction and leaves it on destruction. Open checks the path, loads the library, creates the
 * machine and keeps its environment pointer in FEnv, which the exception methods use; Close only
 * drops that pointer. As a process gets one machine, MachineCreated is shared by all runtimes, and
 * an Open after a Close ends in the journal. Failures to open are journalled, not raised.
 */
#include "indicators/java/JniComps.h"

#include <dlfcn.h>
#include <jni.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

using TCreateJavaVM = jint (*)(JavaVM**, void**, void*);
using TGetDefaultArgs = jint (*)(void*);
using TGetCreatedJavaVMs = jint (*)(JavaVM**, jsize, jsize*);

// The runtimes alive, oldest first.
std::vector<TJRE*>& Runtimes()
{
    // Built on first use, so a TJRE with static storage in another source file can register before
    // this file's globals are initialised.
    static std::vector<TJRE*> runtimes;
    return runtimes;
}
// Whether this process created its virtual machine already.
bool MachineCreated = false;

} // namespace

TJRE::TJRE()
{
    Runtimes().push_back(this);
}

TJRE::~TJRE()
{
    // Closing comes first so that the close hooks run while the object is still whole and in the
    // list.
    Close();
    std::erase(Runtimes(), this);
}

TJRE* TJRE::Current()
{
    // The newest runtime wins, open or not: with A then B alive this gives B, and A again once B
    // is destroyed.
    return Runtimes().empty() ? nullptr : Runtimes().back();
}

std::string TJRE::DefaultRoot()
{
    const char* const path = "/usr/lib/jvm/default-java/lib/server/libjvm.so";
    std::error_code error;
    return std::filesystem::exists(path, error) ? path : std::string();
}

// A failed start raises nothing, so callers must look at Active() afterwards.
void TJRE::SetActive(bool Value)
{
    if (Value == Active())
        return;
    if (Value)
        Open();
    else
        Close();
}

void TJRE::SetDebug(bool Value, const std::string& Client)
{
    // Only Open reads these, so a change does not reach a machine already created.
    FDebug = Value;
    FDebugClient = Client;
}

void TJRE::Journal(const std::string& Text) const
{
    if (OnJournal)
        OnJournal(Text);
    else
        std::fprintf(stderr, "%s\n", Text.c_str());
}

void TJRE::Open()
{
    if (Active())
        return;
    FOpenAttempted = true;
    // Runs before the root, class path and debug settings are read, so the hook can still change
    // them.
    if (BeforeOpen)
        BeforeOpen(*this);
    auto fail = [this](const std::string& Cause) { Journal("The Java runtime could not be started: " + Cause); };
    if (FRoot.empty()) {
        fail("no Java runtime library is installed or named in the settings");
        return;
    }
    // dlopen would look up a bare name such as "libjvm.so" in the system's search path and might
    // load another library.
    if (!std::filesystem::path(FRoot).is_absolute()) {
        fail("the runtime library must be given by an absolute path, not \"" + FRoot + "\"");
        return;
    }
    // The library stays loaded for the life of the process: the machine's
    // threads run its code.
    void* library = dlopen(FRoot.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = dlerror();
        fail(error ? error : FRoot);
        return;
    }
    auto create = reinterpret_cast<TCreateJavaVM>(dlsym(library, "JNI_CreateJavaVM"));
    if (!create || !dlsym(library, "JNI_GetDefaultJavaVMInitArgs") || !dlsym(library, "JNI_GetCreatedJavaVMs")) {
        fail(FRoot + " is not a Java runtime library");
        dlclose(library);
        return;
    }
    if (MachineCreated) {
        fail("a process starts its Java virtual machine once only");
        return;
    }
    // -Xrs: the program keeps its own handling of termination signals; the
    // machine would otherwise take SIGTERM and SIGINT and end the process
    // from one of its threads.
    std::vector<std::string> texts{"-Djava.class.path=" + FClassPath, "-Xrs"};
    if (FDebug) {
        if (std::filesystem::path(FDebugClient).is_absolute()) {
            texts.push_back("-Xdebug");
            texts.push_back("-agentpath:" + FDebugClient);
        } else {
            Journal("The Java debug agent must be given by an absolute path; the runtime starts without it");
        }
    }
    // The options point into the strings of texts, so texts must not change from here until create
    // returns.
    std::vector<JavaVMOption> options(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        options[i] = JavaVMOption{texts[i].data(), nullptr};
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_2;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    args.ignoreUnrecognized = JNI_TRUE;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    const jint result = create(&vm, reinterpret_cast<void**>(&env), &args);
    // JNI_EEXIST counts too, as a machine then exists already; after other errors a later Open may
    // try again.
    MachineCreated = MachineCreated || result == JNI_OK || result == JNI_EEXIST;
    if (result != JNI_OK || !env) {
        fail("the virtual machine was not created (JNI error " + std::to_string(result) + ")");
        return;
    }
    FVM = vm;
    // A JNIEnv is valid only on its own thread, here the one that called Open.
    FEnv = env;
    if (AfterOpen)
        AfterOpen(*this);
}

void TJRE::Close()
{
    if (!Active())
        return;
    if (BeforeClose)
        BeforeClose(*this);
    // The machine cannot be destroyed and created again in one process:
    // it stays, unused.
    FEnv = nullptr;
    if (AfterClose)
        AfterClose(*this);
}

bool TJRE::GetJavaException(std::string& Text)
{
    JNIEnv* env = FEnv;
    if (!env)
        return false;
    // The exception is fetched, then cleared, before anything else, because most JNI calls are not
    // allowed while one is pending.
    jthrowable thrown = env->ExceptionOccurred();
    if (!thrown)
        return false;
    env->ExceptionClear();
    Text = "Java exception";
    if (env->PushLocalFrame(16) != JNI_OK) {
        env->ExceptionClear();
        return true;
    }
    // printStackTrace into a StringWriter; any failure on the way leaves
    // the plain text above.
    jclass writerClass = env->FindClass("java/io/StringWriter");
    jclass printClass = writerClass ? env->FindClass("java/io/PrintWriter") : nullptr;
    jobject writer = printClass ? env->NewObject(writerClass, env->GetMethodID(writerClass, "<init>", "()V")) : nullptr;
    jmethodID printInit = writer ? env->GetMethodID(printClass, "<init>", "(Ljava/io/Writer;)V") : nullptr;
    jobject printer = printInit ? env->NewObject(printClass, printInit, writer) : nullptr;
    jmethodID trace = printer
                          ? env->GetMethodID(env->GetObjectClass(thrown), "printStackTrace", "(Ljava/io/PrintWriter;)V")
                          : nullptr;
    if (trace) {
        env->CallVoidMethod(thrown, trace, printer);
        env->CallVoidMethod(printer, env->GetMethodID(printClass, "flush", "()V"));
        auto text = static_cast<jstring>(
            env->CallObjectMethod(writer, env->GetMethodID(writerClass, "toString", "()Ljava/lang/String;")));
        if (text && !env->ExceptionCheck()) {
            if (const char* chars = env->GetStringUTFChars(text, nullptr)) {
                Text = chars;
                env->ReleaseStringUTFChars(text, chars);
            }
        }
    }
    // Drops any exception raised while the trace was being read, so the caller gets the
    // environment with none pending.
    env->ExceptionClear();
    env->PopLocalFrame(nullptr);
    return true;
}

void TJRE::CheckException()
{
    // The Java exception is already cleared when the C++ one is thrown, so handlers may call Java
    // again.
    std::string text;
    if (GetJavaException(text))
        throw EJavaException(text);
}
