// A study in Java: the simple average of the last ten closes, and a buy
// signal on the close of a bar that closes above the average after a bar
// that closed below it.
public class SmaStudy {
    static final int PERIOD = 10;
    public int eventTypes;
    private final int study;
    private int line;

    public SmaStudy(int study) { this.study = study; }

    public static int getSupportedEvents() { return 1; }
    public static int getCategory() { return 0; }
    public static int getVisibility() { return 1 | 2; }
    public static boolean useSourceWindow() { return true; }

    public void init() { line = StudyHost.addLine(study, "Average", 0x0000FF); }

    public void clear() {}

    double average(int bar) {
        if (bar < PERIOD - 1)
            return Double.NaN;
        double sum = 0;
        for (int k = bar - PERIOD + 1; k <= bar; ++k)
            sum += StudyHost.price(study, StudyHost.CLOSE, k);
        return sum / PERIOD;
    }

    public void calculate(int first) {
        int count = StudyHost.barCount(study);
        for (int bar = first; bar < count; ++bar)
            StudyHost.setValue(study, line, bar, average(bar));
    }

    public boolean isSignaled(int bar, int positionSide, int barsSinceEntry, TradeEvent event) {
        int k = bar - 1;
        if (k < PERIOD)
            return false;
        double before = StudyHost.price(study, StudyHost.CLOSE, k - 1), close = StudyHost.price(study, StudyHost.CLOSE, k);
        if (!(before < average(k - 1) && close > average(k)))
            return false;
        event.price = close;
        event.eventDate = StudyHost.price(study, StudyHost.DATE, k);
        event.eventType = 1;
        event.eventCase = 0;
        event.source = "SmaStudy";
        return true;
    }
}
