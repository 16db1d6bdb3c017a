// A study whose calculation fails.
public class FailingStudy {
    public int eventTypes;

    public FailingStudy(int study) {}

    public static int getSupportedEvents() { return 0; }
    public static int getCategory() { return 0; }
    public static int getVisibility() { return 1; }
    public static boolean useSourceWindow() { return false; }

    public void init() {}
    public void clear() {}
    public void calculate(int first) { throw new IllegalStateException("broken study"); }
    public boolean isSignaled(int bar, int positionSide, int barsSinceEntry, TradeEvent event) { return false; }
}
