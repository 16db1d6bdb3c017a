// A signal whose test fails.
public class FailingRule {
    public int eventTypes;

    public FailingRule(int study) {}

    public static int getSupportedEvents() { return 1; }
    public static int getCategory() { return 0; }
    public static int getVisibility() { return 2; }
    public static boolean useSourceWindow() { return true; }

    public void init() {}
    public void clear() {}
    public void calculate(int first) {}
    public boolean isSignaled(int bar, int positionSide, int barsSinceEntry, TradeEvent event) {
        throw new IllegalStateException("broken rule");
    }
}
