// The trade event a Java study fills when its isSignaled answers true.
public class TradeEvent {
    public double price;
    // Date and time as a day number: days since 30 December 1899.
    public double eventDate;
    // 1 buy, 2 sell, 4 exit long, 8 exit short.
    public int eventType;
    // 0 at the close of the signal bar, 1 at the open of the current bar,
    // 2 a stop order at price, 3 a limit order at price.
    public int eventCase;
    public String source;

    public TradeEvent() {}
}
