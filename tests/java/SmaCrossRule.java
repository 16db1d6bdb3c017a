// A strategy rule in Java: a buy on the close of a bar that closes above the
// average of the last ten closes after a bar that closed below it, a sell
// on the close of one that crosses below; each only when asked for.
public class SmaCrossRule {
    static final int PERIOD = 10;
    public int eventTypes;
    private final int study;

    public SmaCrossRule(int study) { this.study = study; }

    public static int getSupportedEvents() { return 1 | 2; }
    public static int getCategory() { return 0; }
    public static int getVisibility() { return 2; }
    public static boolean useSourceWindow() { return true; }

    public void init() {}
    public void clear() {}
    public void calculate(int first) {}

    double average(int bar) {
        double sum = 0;
        for (int k = bar - PERIOD + 1; k <= bar; ++k)
            sum += StudyHost.price(study, StudyHost.CLOSE, k);
        return sum / PERIOD;
    }

    public boolean isSignaled(int bar, int positionSide, int barsSinceEntry, TradeEvent event) {
        int k = bar - 1;
        if (k < PERIOD)
            return false;
        double before = StudyHost.price(study, StudyHost.CLOSE, k - 1), close = StudyHost.price(study, StudyHost.CLOSE, k);
        boolean up = before < average(k - 1) && close > average(k);
        boolean down = before > average(k - 1) && close < average(k);
        int type = up ? 1 : down ? 2 : 0;
        if ((type & eventTypes) == 0)
            return false;
        event.price = close;
        event.eventDate = StudyHost.price(study, StudyHost.DATE, k);
        event.eventType = type;
        event.eventCase = 0;
        event.source = up ? "SmaCross up" : "SmaCross down";
        return true;
    }
}
