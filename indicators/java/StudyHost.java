// What the program offers a Java study. Each call names the study by the
// handle its constructor received; a handle of a study that no longer
// exists raises IllegalStateException.
public final class StudyHost {
    // Price kinds of price().
    public static final int OPEN = 0, HIGH = 1, LOW = 2, CLOSE = 3, VOLUME = 4, DATE = 5;

    private StudyHost() {}

    // The bars of the study's price series.
    public static native int barCount(int study);

    // A value of a bar; NaN where the bar has none.
    public static native double price(int study, int kind, int bar);

    // The index of the study's line of that name, made when it is new.
    // The colour is a BGR value (0x0000FF is red).
    public static native int addLine(int study, String name, int color);

    // Sets a bar's value of a line; NaN shows nothing at that bar.
    public static native void setValue(int study, int line, int bar, double value);
}
