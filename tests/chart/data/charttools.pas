{ Writes the drawing tools' component streams the chart tests compare our
  filer's bytes against: fpc -Mobjfpc -Sh charttools.pas && ./charttools
  (writes trendline.bin, recttool.bin and charttext.bin here). }
program charttools;

{$H+}

uses Classes, SysUtils;

type
  TColor = -$7FFFFFFF - 1..$7FFFFFFF;
  TChartToolStyle = (ctsSolid, ctsDash, ctsDashDot, ctsDashDotDot, ctsDot);
  TEventsMode = (emDisabled, emOnEveryTick, emOnNewPeriod);
  TTrendLinePrice = (ptOpen, ptHigh, ptLow, ptClose);
  TTrendLineMethod = (tlmFreeStyle, tlmExtreme, tlmFixedField, tlmRegression, tlmAngle, tlmGannAngle);
  TAlignment = (taLeftJustify, taRightJustify, taCenter);
  TFontStyle = (fsBold, fsItalic, fsUnderline, fsStrikeOut);
  TFontStyles = set of TFontStyle;

const
  clBlack = TColor($000000); clNavy = TColor($800000); clRed = TColor($0000FF);
  clBlue = TColor($FF0000); clYellow = TColor($00FFFF);
  Colors: array[0..4] of TIdentMapEntry = ((Value: clBlack; Name: 'clBlack'), (Value: clNavy; Name: 'clNavy'),
    (Value: clRed; Name: 'clRed'), (Value: clBlue; Name: 'clBlue'), (Value: clYellow; Name: 'clYellow'));

function ColorToIdent(Color: Longint; var Ident: string): Boolean;
begin
  Result := IntToIdent(Color, Ident, Colors);
end;

function IdentToColor(const Ident: string; var Color: Longint): Boolean;
begin
  Result := IdentToInt(Ident, Color, Colors);
end;

type
  TNode = record
    Date: TDateTime;
    Value: Extended;
  end;

  TCustomChartTool = class(TComponent)
  private
    FColor: TColor;
    FStyle: TChartToolStyle;
    FWeight: Byte;
    FSource: TComponent;
    procedure ReadNodes(Reader: TReader);
    procedure WriteNodes(Writer: TWriter);
  protected
    procedure DefineProperties(Filer: TFiler); override;
  public
    Nodes: array of TNode;
    constructor Create(AOwner: TComponent); override;
  published
    property Color: TColor read FColor write FColor;
    property Style: TChartToolStyle read FStyle write FStyle;
    property Weight: Byte read FWeight write FWeight default 1;
    property Source: TComponent read FSource write FSource;
  end;

  TTrendLine = class(TCustomChartTool)
  private
    FAngle, FGannRise: Double;
    FExtendLeft, FExtendRight, FPreserveAngles, FSnapToPrice: Boolean;
    FEventsMode: TEventsMode;
    FFixedField, FRegressionField: TTrendLinePrice;
    FGannRun: Integer;
    FMethod: TTrendLineMethod;
  published
    property Angle: Double read FAngle write FAngle;
    property ExtendLeft: Boolean read FExtendLeft write FExtendLeft;
    property ExtendRight: Boolean read FExtendRight write FExtendRight;
    property EventsMode: TEventsMode read FEventsMode write FEventsMode;
    property FixedField: TTrendLinePrice read FFixedField write FFixedField;
    property GannRise: Double read FGannRise write FGannRise;
    property GannRun: Integer read FGannRun write FGannRun;
    property Method: TTrendLineMethod read FMethod write FMethod;
    property PreserveAngles: Boolean read FPreserveAngles write FPreserveAngles;
    property RegressionField: TTrendLinePrice read FRegressionField write FRegressionField;
    property SnapToPrice: Boolean read FSnapToPrice write FSnapToPrice;
  end;

  TRectTool = class(TCustomChartTool)
  private
    FHideLine, FSnapToPrice: Boolean;
    FFill: TColor;
    procedure ReadPercents(Reader: TReader);
    procedure WritePercents(Writer: TWriter);
    procedure ReadColors(Stream: TStream);
    procedure WriteColors(Stream: TStream);
  protected
    procedure DefineProperties(Filer: TFiler); override;
  published
    property HideLine: Boolean read FHideLine write FHideLine;
    property SnapToPrice: Boolean read FSnapToPrice write FSnapToPrice;
    property Fill: TColor read FFill write FFill;
  end;

  TFont = class(TPersistent)
  private
    FCharset: Integer;
    FColor: TColor;
    FHeight: Integer;
    FName: string;
    FStyle: TFontStyles;
  published
    property Charset: Integer read FCharset write FCharset;
    property Color: TColor read FColor write FColor;
    property Height: Integer read FHeight write FHeight;
    property Name: string read FName write FName;
    property Style: TFontStyles read FStyle write FStyle;
  end;

  TChartText = class(TCustomChartTool)
  private
    FAlignment: TAlignment;
    FFillColor, FSymbolColor: TColor;
    FFont: TFont;
    FFrame, FPaintSymbol, FSymbolBelow: Boolean;
    FStrings: TStrings;
    FSymbol: Char;
    FSymbolSize: Integer;
    procedure SetFont(Value: TFont);
    procedure SetStrings(Value: TStrings);
  public
    constructor Create(AOwner: TComponent); override;
  published
    property Alignment: TAlignment read FAlignment write FAlignment;
    property FillColor: TColor read FFillColor write FFillColor;
    property Font: TFont read FFont write SetFont;
    property Frame: Boolean read FFrame write FFrame;
    property PaintSymbol: Boolean read FPaintSymbol write FPaintSymbol;
    property Strings: TStrings read FStrings write SetStrings;
    property Symbol: Char read FSymbol write FSymbol;
    property SymbolColor: TColor read FSymbolColor write FSymbolColor;
    property SymbolBelow: Boolean read FSymbolBelow write FSymbolBelow;
    property SymbolSize: Integer read FSymbolSize write FSymbolSize;
  end;

constructor TCustomChartTool.Create(AOwner: TComponent);
begin
  inherited Create(AOwner);
  FColor := clRed;
  FWeight := 1;
end;

procedure TCustomChartTool.ReadNodes(Reader: TReader);
begin
end;

procedure TCustomChartTool.WriteNodes(Writer: TWriter);
var
  i: Integer;
begin
  Writer.WriteListBegin;
  for i := 0 to High(Nodes) do
  begin
    Writer.WriteDate(Nodes[i].Date);
    Writer.WriteFloat(Nodes[i].Value);
  end;
  Writer.WriteListEnd;
end;

procedure TCustomChartTool.DefineProperties(Filer: TFiler);
begin
  inherited DefineProperties(Filer);
  Filer.DefineProperty('Nodes', @ReadNodes, @WriteNodes, Length(Nodes) > 0);
end;

procedure TRectTool.ReadPercents(Reader: TReader);
begin
end;

procedure TRectTool.WritePercents(Writer: TWriter);
begin
  Writer.WriteListBegin;
  Writer.WriteListEnd;
end;

procedure TRectTool.ReadColors(Stream: TStream);
begin
end;

procedure TRectTool.WriteColors(Stream: TStream);
var
  n: Longint;
begin
  n := 0;
  Stream.WriteBuffer(n, 4);
end;

procedure TRectTool.DefineProperties(Filer: TFiler);
begin
  inherited DefineProperties(Filer);
  Filer.DefineProperty('PercentValues', @ReadPercents, @WritePercents, True);
  Filer.DefineBinaryProperty('PercentColors', @ReadColors, @WriteColors, True);
end;

constructor TChartText.Create(AOwner: TComponent);
begin
  inherited Create(AOwner);
  FFont := TFont.Create;
  FStrings := TStringList.Create;
end;

procedure TChartText.SetFont(Value: TFont);
begin
end;

procedure TChartText.SetStrings(Value: TStrings);
begin
  FStrings.Assign(Value);
end;

procedure Save(C: TComponent; const FileName: string);
var
  s: TFileStream;
begin
  s := TFileStream.Create(FileName, fmCreate);
  try
    s.WriteComponent(C);
  finally
    s.Free;
  end;
end;

var
  t: TTrendLine;
  r: TRectTool;
  x: TChartText;
begin
  RegisterIntegerConsts(TypeInfo(TColor), @IdentToColor, @ColorToIdent);

  t := TTrendLine.Create(nil);
  t.Name := 'TrendLine1';
  t.Color := clBlue;
  t.Style := ctsDash;
  t.Weight := 2;
  t.Angle := 30;
  t.ExtendRight := True;
  t.EventsMode := emOnEveryTick;
  t.FixedField := ptHigh;
  t.GannRise := 10;
  t.GannRun := 10;
  t.PreserveAngles := True;
  t.RegressionField := ptClose;
  SetLength(t.Nodes, 2);
  t.Nodes[0].Date := 44256;
  t.Nodes[0].Value := 12.5;
  t.Nodes[1].Date := 44270.5;
  t.Nodes[1].Value := 20.25;
  Save(t, 'trendline.bin');

  r := TRectTool.Create(nil);
  r.Name := 'RectTool1';
  r.HideLine := True;
  r.SnapToPrice := True;
  r.Fill := clNavy;
  SetLength(r.Nodes, 4);
  r.Nodes[0].Date := 44256; r.Nodes[0].Value := 30;
  r.Nodes[1].Date := 44266; r.Nodes[1].Value := 40;
  r.Nodes[2].Date := 44256; r.Nodes[2].Value := 40;
  r.Nodes[3].Date := 44266; r.Nodes[3].Value := 30;
  Save(r, 'recttool.bin');

  x := TChartText.Create(nil);
  x.Name := 'ChartText1';
  x.Alignment := taRightJustify;
  x.FillColor := clYellow;
  x.Font.Charset := 1;
  x.Font.Color := clBlack;
  x.Font.Height := -11;
  x.Font.Name := 'Tahoma';
  x.Frame := True;
  x.PaintSymbol := True;
  x.Strings.Add('Breakout');
  x.Strings.Add('Target 42');
  x.Symbol := #233;
  x.SymbolColor := clBlue;
  x.SymbolSize := 12;
  SetLength(x.Nodes, 1);
  x.Nodes[0].Date := 44260.25;
  x.Nodes[0].Value := 55.125;
  Save(x, 'charttext.bin');
end.
