#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class QWidget;

// The screen and form metrics of the machine a form was designed on. Plain
// values, kept with the form; the form sets them where it builds itself.
class TDesignTimeSize
{
public:
    int Width() const { return m_width; }
    void SetWidth(int width) { m_width = width; }
    int Height() const { return m_height; }
    void SetHeight(int height) { m_height = height; }
    int ClientHeight() const { return m_clientHeight; }
    void SetClientHeight(int height) { m_clientHeight = height; }
    int PixelsPerInch() const { return m_pixelsPerInch; }
    void SetPixelsPerInch(int ppi) { m_pixelsPerInch = ppi; }

    void Assign(const TDesignTimeSize& other) { *this = other; }

private:
    int m_width = 0;         // screen width on the design machine
    int m_height = 0;        // screen height on the design machine
    int m_clientHeight = 0;  // client height of the form at design time
    int m_pixelsPerInch = 0; // pixels per inch of the form at design time
};

// A non-visual component of a form: it hooks the form's show so that the
// auto-size steps run once, on the first show, before the form's own show
// handling. The steps leave the form's size, position and fonts as designed.
//
// Ownership: a child of its form (the owner), which frees it; the component
// owns its DesignTimeSize.
//
// Hooking: the form calls Loaded() once its controls are built, as the end
// of its own definition. When Active is on and the owner is a widget, the
// component puts its own show handler in front of the form's: an event
// filter on the form's show event. The form's own handling of that event
// (its showEvent, and filters installed before) is the saved handler: it
// runs after the component's on every show.
//
// Errors: what a step throws goes to the application's error report;
// Active then stays on, so the next show runs the steps again.
class TFormAutoSize : public QObject
{
    Q_OBJECT

public:
    explicit TFormAutoSize(QObject* owner);
    ~TFormAutoSize() override;

    // The steps still have to run; cleared after they ran.
    bool Active() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    TDesignTimeSize* DesignTimeSize() const { return m_designTimeSize.get(); }
    // Copies the values into the owned object.
    void SetDesignTimeSize(const TDesignTimeSize& size) { m_designTimeSize->Assign(size); }
    // Run the client-size step; true clears AllowAutoSize.
    bool ClientAutoSize() const { return m_clientAutoSize; }
    void SetClientAutoSize(bool on);
    // Run the screen-size step; true clears ClientAutoSize.
    bool AllowAutoSize() const { return m_allowAutoSize; }
    void SetAllowAutoSize(bool on);
    // Let the screen-size step also compare the pixels per inch.
    bool CheckPixelsPerInch() const { return m_checkPixelsPerInch; }
    void SetCheckPixelsPerInch(bool on) { m_checkPixelsPerInch = on; }

    // The form's definition has been read: hooks the form's show (once).
    void Loaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The component's show handler: the steps while Active, then Active off.
    virtual void FormShow(QObject* sender);
    // The steps. The form keeps its designed size, position and fonts, so
    // neither changes anything; they are the points where a form could be
    // fitted to a screen unlike the design machine's.
    virtual void clientSizeStep() {}
    virtual void screenSizeStep() {}

private:
    std::unique_ptr<TDesignTimeSize> m_designTimeSize;
    bool m_active = true;
    bool m_clientAutoSize = false;
    bool m_allowAutoSize = true;
    bool m_checkPixelsPerInch = true;
    QPointer<QWidget> m_form; // the hooked form; null until Loaded() hooks it
};
