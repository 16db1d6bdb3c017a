// A study class without isSignaled: it cannot bind.
public class NoSignalStudy {
    public int eventTypes;

    public NoSignalStudy(int study) {}

    public void init() {}
    public void clear() {}
    public void calculate(int first) {}
}
