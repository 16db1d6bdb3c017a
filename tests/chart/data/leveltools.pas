{ Writes the component stream of a Fibonacci retracement with its level
  lists, which the level-tool tests compare our filer's bytes against:
  fpc -Mobjfpc -Sh leveltools.pas && ./leveltools (writes retracement.bin). }
program leveltools;

{$H+}

uses Classes, SysUtils;

type
  TColor = -$7FFFFFFF - 1..$7FFFFFFF;
  TChartToolStyle = (ctsSolid, ctsDash, ctsDashDot, ctsDashDotDot, ctsDot);

const
  clRed = TColor($0000FF); clBlue = TColor($FF0000);
  Colors: array[0..1] of TIdentMapEntry = ((Value: clRed; Name: 'clRed'), (Value: clBlue; Name: 'clBlue'));

function ColorToIdent(Color: Longint; var Ident: string): Boolean;
begin
  Result := IntToIdent(Color, Ident, Colors);
end;

function IdentToColor(const Ident: string; var Color: Longint): Boolean;
begin
  Result := IdentToInt(Ident, Color, Colors);
end;

type
  TFibonacciRetracement = class(TComponent)
  private
    FColor: TColor;
    FStyle: TChartToolStyle;
    FWeight: Byte;
    FSource: TComponent;
    FHideLine, FSnapToPrice, FShowLabels: Boolean;
    procedure ReadNodes(Reader: TReader);
    procedure WriteNodes(Writer: TWriter);
    procedure ReadPercents(Reader: TReader);
    procedure WritePercents(Writer: TWriter);
    procedure ReadColors(Stream: TStream);
    procedure WriteColors(Stream: TStream);
  protected
    procedure DefineProperties(Filer: TFiler); override;
  public
    NodeDates: array[0..1] of TDateTime;
    NodeValues: array[0..1] of Extended;
    Percents: array of Double;
    PercentColors: array of Longint;
  published
    property Color: TColor read FColor write FColor;
    property Style: TChartToolStyle read FStyle write FStyle;
    property Weight: Byte read FWeight write FWeight default 1;
    property Source: TComponent read FSource write FSource;
    property HideLine: Boolean read FHideLine write FHideLine;
    property SnapToPrice: Boolean read FSnapToPrice write FSnapToPrice;
    property ShowLabels: Boolean read FShowLabels write FShowLabels;
  end;

procedure TFibonacciRetracement.ReadNodes(Reader: TReader);
begin
end;

procedure TFibonacciRetracement.WriteNodes(Writer: TWriter);
var
  i: Integer;
begin
  Writer.WriteListBegin;
  for i := 0 to 1 do
  begin
    Writer.WriteDate(NodeDates[i]);
    Writer.WriteFloat(NodeValues[i]);
  end;
  Writer.WriteListEnd;
end;

procedure TFibonacciRetracement.ReadPercents(Reader: TReader);
begin
end;

procedure TFibonacciRetracement.WritePercents(Writer: TWriter);
var
  i: Integer;
begin
  Writer.WriteListBegin;
  for i := 0 to High(Percents) do
    Writer.WriteFloat(Percents[i]);
  Writer.WriteListEnd;
end;

procedure TFibonacciRetracement.ReadColors(Stream: TStream);
begin
end;

procedure TFibonacciRetracement.WriteColors(Stream: TStream);
var
  n, i: Longint;
begin
  n := Length(PercentColors);
  Stream.WriteBuffer(n, 4);
  for i := 0 to n - 1 do
    Stream.WriteBuffer(PercentColors[i], 4);
end;

procedure TFibonacciRetracement.DefineProperties(Filer: TFiler);
begin
  inherited DefineProperties(Filer);
  Filer.DefineProperty('Nodes', @ReadNodes, @WriteNodes, True);
  Filer.DefineProperty('PercentValues', @ReadPercents, @WritePercents, True);
  Filer.DefineBinaryProperty('PercentColors', @ReadColors, @WriteColors, True);
end;

var
  t: TFibonacciRetracement;
  s: TFileStream;
begin
  RegisterIntegerConsts(TypeInfo(TColor), @IdentToColor, @ColorToIdent);
  t := TFibonacciRetracement.Create(nil);
  t.Name := 'FibonacciRetracement1';
  t.Color := clBlue;
  t.Weight := 1;
  t.HideLine := True;
  t.ShowLabels := True;
  t.NodeDates[0] := 44256; t.NodeValues[0] := 200;
  t.NodeDates[1] := 44270; t.NodeValues[1] := 100;
  SetLength(t.Percents, 3);
  t.Percents[0] := 0; t.Percents[1] := 61.8; t.Percents[2] := 161.8;
  SetLength(t.PercentColors, 3);
  t.PercentColors[0] := clRed; t.PercentColors[1] := -1; t.PercentColors[2] := $00C0FF;
  s := TFileStream.Create('retracement.bin', fmCreate);
  try
    s.WriteComponent(t);
  finally
    s.Free;
  end;
end.
