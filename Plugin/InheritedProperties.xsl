<?xml version="1.0" encoding="UTF-8"?>
<!-- Copies the settable properties of a base proxy into a proxy derived from it, marked
     override="1": the definitions the server manager builds stay the same, and ParaView's help,
     which lists a proxy's own properties only, documents them on the derived proxy's page.
     Parameters: base, the file of the base proxy (its only proxy); self, this input file.
     Properties the derived proxy defines itself are not copied. -->
<xsl:stylesheet version="2.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:param name="base"/>
  <xsl:param name="self"/>
  <xsl:output method="xml" indent="yes"/>

  <xsl:template match="@*|node()">
    <xsl:copy><xsl:apply-templates select="@*|node()"/></xsl:copy>
  </xsl:template>

  <xsl:template match="ProxyGroup/*[@base_proxyname]">
    <xsl:copy>
      <xsl:apply-templates select="@*"/>
      <xsl:apply-templates select="Documentation"/>
      <xsl:apply-templates mode="inherited"
        select="doc($base)/ServerManagerConfiguration/ProxyGroup/*/*[
          ends-with(local-name(), 'VectorProperty') and not(@information_only = '1')]"/>
      <xsl:apply-templates select="node()[not(self::Documentation)]"/>
    </xsl:copy>
  </xsl:template>

  <!-- The derived proxy's own file is looked up through its parameter: Qt's processor
       evaluates variables holding nodes of one document again in the context of the other. -->
  <xsl:template match="*" mode="inherited">
    <xsl:if test="not(doc($self)/ServerManagerConfiguration/ProxyGroup/*/*[@name = current()/@name])">
      <xsl:copy>
        <xsl:copy-of select="@*"/>
        <xsl:attribute name="override">1</xsl:attribute>
        <xsl:copy-of select="node()"/>
      </xsl:copy>
    </xsl:if>
  </xsl:template>
</xsl:stylesheet>
